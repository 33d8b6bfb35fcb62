/*
 * Holds the page script that turns a press on a marked region into a window move, and registers it
 * with the shell.
 */
#include "window/drag_region.h"

#include "host/host.h"

namespace drag_region {

// composedPath runs from the pressed node outwards, so the nearest match wins: a button inside a
// region ends the search before the region is reached. The path also holds the document and
// window, which have no matches method and are skipped.
const char* const kScript = R"JS((() => {
  const ATTRIBUTE = 'data-shell-drag-region';
  const CONTROLS = 'a[href], button, input, select, textarea, label, summary, option, iframe, video, audio, ' +
    '[contenteditable]:not([contenteditable="false"]), [role="button"], [role="link"], [role="menuitem"], ' +
    '[role="tab"], [role="checkbox"], [role="switch"], [role="slider"], [role="textbox"], [role="option"]';
  window.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || event.defaultPrevented) return;
    for (const node of event.composedPath()) {
      if (!(node instanceof Element)) continue;
      if (node.matches(CONTROLS)) return;
      if (node.hasAttribute(ATTRIBUTE)) {
        const bridge = window.__SHELL_INTERNALS__;
        if (bridge && typeof bridge.invoke === 'function') {
          Promise.resolve(bridge.invoke('plugin:window|start_dragging', {})).catch(() => {});
        }
        return;
      }
    }
  });
})();)JS";

void install() { shell::add_page_script(kScript); }

}  // namespace drag_region
