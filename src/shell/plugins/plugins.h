#pragma once
// The shell's plug-in commands that the page uses: events, the main window's operations, the
// opener, notifications, os, process and deep-link, one plug-in per file beside this one. Called on
// the main thread for invocations that passed the gate; each answers through the invocation's
// resolver, at once or later.
//
// Argument shapes (JSON objects; "label", where accepted, must name the window "main"):
//   event|listen {event, handler}            -> handler (the page's listener id)
//   event|unlisten {event, eventId}          -> null
//   event|emit {event, payload}              -> null, the event goes to every page listener
//   event|emit_to {target, event, payload}   -> null; target is a window label or {label}
//   window|minimize, maximize, unmaximize, toggle_maximize, internal_toggle_maximize, close,
//     center, show, hide, set_focus, start_dragging {label?}                          -> null
//   window|set_size, set_min_size {value: {type: "Logical"|"Physical", width, height}}
//     (set_min_size also takes value null: no minimum)                               -> null
//   window|set_position {value: {type: "Logical"|"Physical", x, y}}                  -> null
//   window|set_resizable, set_always_on_top, set_fullscreen {value: boolean}         -> null
//   window|is_maximized, is_fullscreen, is_minimized, is_visible, is_focused          -> boolean
//   window|outer_size -> {width, height}; outer_position -> {x, y} (physical pixels)
//   window|scale_factor -> number
//   window|current_monitor -> {name, position: {x, y}, size: {width, height},
//     workArea: {position, size}, scaleFactor} in physical pixels, or null
//   opener|open_url {url}                     -> null once the desktop's handler was launched
//   notification|notify, show {options: {title, body?}} -> null
//   notification|is_permission_granted -> true; request_permission -> "granted"
//   os|platform -> "linux"; os|version -> the system's version text
//   process|restart -> never answers: the program is started again in place
//   deep-link|get_current -> the start arguments that are quorvane: links, or null
// The window sends "window://resized" {width, height} (physical pixels) to the page when its
// size changes.
#include "host/gate.h"
#include "host/invoke.h"

namespace shell::plugins {

void run(const gate::PluginCommand& command, Invocation& inv);

// Connects the window's own events (resize) once the main window exists.
void watch_main_window();

}  // namespace shell::plugins
