#include "media/media.h"

#include <gio/gio.h>

#include "base/log.h"
#include "base/runtime.h"
#include "config/identity.h"
#include "host/host.h"

namespace media {
namespace {

constexpr const char* kLogTarget = "quorvane_desktop_lib::media";

// The application's own connection to the session bus (made when it registered, before the set-up
// step), so that attaching never waits for the bus. Null when there is none.
GDBusConnection* application_bus() {
  GApplication* app = g_application_get_default();
  return app ? g_application_get_dbus_connection(app) : nullptr;
}

// Drops `controls` from the state if it is still the state's handle.
void release(MediaState& state, const Controls* controls) {
  std::unique_ptr<Controls> old;
  {
    std::lock_guard lock(state.mutex);
    if (state.controls.get() != controls) return;
    old = std::move(state.controls);
  }
}

}  // namespace

MediaState& shared_state() {
  static MediaState* state = new MediaState();  // lives until the process ends
  return *state;
}

std::optional<std::string> attach(MediaState& state) {
  auto service = std::make_unique<MprisService>(config::kProductName, config::kIdentifier, kBusSuffix);
  // The name is claimed in the background; when another program holds it, the program goes on
  // without media controls, as when attaching fails.
  const Controls* handle = service.get();
  auto lost = [&state, handle](const std::string& why) {
    QLOG_WARN(kLogTarget, "media controls unavailable: " + why);
    rt::post_main([&state, handle] { release(state, handle); });
  };
  if (auto error = service->attach(application_bus(), handle_control_event, lost)) return error;
  install(state, std::move(service));
  return std::nullopt;
}

void install(MediaState& state, std::unique_ptr<Controls> controls) {
  std::unique_ptr<Controls> old;
  std::lock_guard lock(state.mutex);
  old = std::move(state.controls);
  state.controls = std::move(controls);
  old.reset();
}

std::optional<std::string> media_update(const NowPlaying& playing, MediaState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.controls) return std::nullopt;
  Metadata metadata{playing.title, playing.album, playing.artist, playing.artwork_url, ms_to_us(playing.duration_ms)};
  if (auto error = state.controls->set_metadata(std::move(metadata))) return error;
  return state.controls->set_playback(
      Playback{playing.is_playing ? Status::playing : Status::paused, ms_to_us(playing.position_ms)});
}

std::optional<std::string> media_clear(MediaState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.controls) return std::nullopt;
  return state.controls->set_playback(Playback{Status::stopped, 0});
}

std::optional<MediaCommand> command_for(const ControlRequest& request) {
  switch (request.method) {
    case Method::play: return MediaCommand{"play"};
    case Method::pause: return MediaCommand{"pause"};
    case Method::play_pause: return MediaCommand{"toggle"};
    case Method::next: return MediaCommand{"next"};
    case Method::previous: return MediaCommand{"previous"};
    case Method::stop: return MediaCommand{"stop"};
    case Method::set_position:
      if (request.position_us < 0) return std::nullopt;
      return MediaCommand{"seek", static_cast<std::uint64_t>(request.position_us) / 1000};
    default: return std::nullopt;
  }
}

void handle_control_event(const ControlRequest& request) {
  auto command = command_for(request);
  if (!command) return;
  if (shell::Host* h = shell::host()) h->emit(kCommandEvent, command->to_json());
}

}  // namespace media
