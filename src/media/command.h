#pragma once
// The payload of "quorvane://media-command": a playback request from the desktop (media controls or
// the tray menu) to the page. "positionMs" is written only when present (with "seek").
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace media {

inline constexpr const char* kCommandEvent = "quorvane://media-command";

struct MediaCommand {
  std::string action;  // "play", "pause", "toggle", "next", "previous", "stop" or "seek"
  std::optional<std::uint64_t> position_ms;

  nlohmann::json to_json() const {
    nlohmann::json out = {{"action", action}};
    if (position_ms) out["positionMs"] = *position_ms;
    return out;
  }
  bool operator==(const MediaCommand&) const = default;
};

}  // namespace media
