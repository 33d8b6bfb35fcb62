#include "media/media.h"

#include "config/identity.h"
#include "host/host.h"

namespace media {

MediaState& shared_state() {
  static MediaState* state = new MediaState();  // lives until the process ends
  return *state;
}

std::optional<std::string> attach(MediaState& state) {
  auto service = std::make_unique<MprisService>(config::kProductName, config::kIdentifier, kBusSuffix);
  if (auto error = service->attach(handle_control_event)) return error;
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
