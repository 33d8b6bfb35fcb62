#pragma once
// Media controls: the page reports the playing track (media_update) or that nothing plays
// (media_clear); the command shows it in the tray first, then the MPRIS service publishes it. Bus peers' control
// requests reach the page as "quorvane://media-command".
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "media/command.h"
#include "media/mpris.h"
#include "media/now_playing.h"

namespace media {

inline constexpr const char* kBusSuffix = "quorvane";

// The media controls' handle, empty until attach succeeds.
class MediaState {
 public:
  std::mutex mutex;
  std::unique_ptr<Controls> controls;
};
// The process-wide state.
MediaState& shared_state();

// Starts the MPRIS service on the application's session-bus connection and keeps its handle; the
// error text when it cannot run. Never waits for the bus: when the player's name turns out to be
// taken, the handle is dropped again and a warning logged. Main thread.
std::optional<std::string> attach(MediaState& state = shared_state());
// Keeps `controls` as the state's handle (an older handle is released first).
void install(MediaState& state, std::unique_ptr<Controls> controls);

// The commands; an error text when the service cannot take the change. Main thread.
std::optional<std::string> media_update(const NowPlaying& playing, MediaState& state = shared_state());
std::optional<std::string> media_clear(MediaState& state = shared_state());

// The command for a bus peer's request; nothing for the requests that send none.
std::optional<MediaCommand> command_for(const ControlRequest& request);
// The control handler: emits the request's command to the page. Any thread.
void handle_control_event(const ControlRequest& request);

}  // namespace media
