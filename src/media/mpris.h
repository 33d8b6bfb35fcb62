#pragma once
// The MPRIS media-controls service: the player object "/org/mpris/MediaPlayer2" under the name
// "org.mpris.MediaPlayer2.<suffix>", exported on the application's own session-bus connection and
// served by the main loop. Nothing here waits for the bus: the name is claimed in the background, and
// metadata and the playback status only queue their signals: the property changes of one main-loop
// turn go out as one PropertiesChanged, and a report whose position jumps is announced with Seeked.
// Bus peers' control requests come back through the control handler, on the main loop.
#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace media {

inline constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
// The one track id the service publishes, so that clients can ask for SetPosition.
inline constexpr const char* kTrackId = "/in/quorvane/desktop/track/current";

// What the service publishes of the track. Absent fields are left out.
struct Metadata {
  std::optional<std::string> title;
  std::optional<std::string> album;
  std::optional<std::string> artist;
  std::optional<std::string> art_url;
  std::optional<std::int64_t> length_us;
  bool operator==(const Metadata&) const = default;
};

enum class Status { stopped, paused, playing };
struct Playback {
  Status status = Status::stopped;
  std::int64_t position_us = 0;  // 0 while stopped
  bool operator==(const Playback&) const = default;
};

// The control requests that bus peers can make.
enum class Method { play, pause, play_pause, next, previous, stop, set_position, seek, open_uri, set_volume, raise, quit };
struct ControlRequest {
  Method method;
  std::int64_t position_us = 0;  // SetPosition
};
using ControlHandler = std::function<void(const ControlRequest&)>;

// A playback report and when it arrived (monotonic microseconds).
struct PositionReport {
  Playback playback;
  std::int64_t at_us = 0;
};
// Whether `next` jumps: its position differs by more than a second from where the last report would
// have moved by `now_us` at the current rate (1.0 while playing, still while paused). A new track, or a
// start after a stop, counts from 0. Stopping is no jump.
bool is_jump(const std::optional<PositionReport>& last, const Playback& next, std::int64_t now_us, bool new_track);

// Milliseconds as the service's signed 64-bit microseconds; values beyond its range are clamped.
std::int64_t ms_to_us(std::uint64_t ms);
// Whether a SetPosition request is handed on: not negative, and not past the published length when
// there is one.
bool accepts_position(std::int64_t position_us, const std::optional<std::int64_t>& length_us);

// What media_update and media_clear hand to the service (the service, or a fake in tests).
class Controls {
 public:
  virtual ~Controls() = default;
  // Each queues the change and returns at once; an error text when the service cannot take it.
  virtual std::optional<std::string> set_metadata(Metadata metadata) = 0;
  virtual std::optional<std::string> set_playback(Playback playback) = 0;
};

// Why the service stopped serving after it was attached (its name was taken, or the bus went away).
using LostHandler = std::function<void(const std::string& why)>;

class MprisService final : public Controls {
 public:
  MprisService(std::string identity, std::string desktop_entry, std::string bus_suffix);
  // Withdraws the player and gives its name up. On the thread that attached it.
  ~MprisService() override;
  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  // Exports the player on `bus` and claims the name without queueing behind another owner; an
  // error when there is no bus or the player cannot be exported. The claim's outcome comes later:
  // when the name cannot be had (another program owns it) or is lost, `lost` runs once. The handlers
  // run on the attaching thread's main context (the main loop), the control handler once per accepted
  // request.
  std::optional<std::string> attach(GDBusConnection* bus, ControlHandler handler, LostHandler lost = {});

  std::optional<std::string> set_metadata(Metadata metadata) override;
  std::optional<std::string> set_playback(Playback playback) override;

  struct Impl;

 private:
  std::optional<std::string> post(std::function<void(Impl&)> change);

  std::unique_ptr<Impl> impl_;
};

}  // namespace media
