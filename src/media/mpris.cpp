/*
 * Publishes the playing track as an MPRIS player on the session bus and turns bus peers' calls
 * into control requests. Reports enter through set_metadata and set_playback, which hand a change
 * to post; it runs on the main context the service was attached from, updates the Impl state and
 * notes what differs. A source on that context then announces the noted changes as signals once
 * the current turn is over. In the other direction GDBus calls on_call, on_get and on_set, which
 * read the same state or pass a request to the handler. Reports are refused until attach has
 * succeeded, and withdraw takes everything off the bus again.
 */
#include "media/mpris.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/guard.h"

namespace media {
namespace {

constexpr const char* kGuardTarget = "quorvane_desktop_lib::media";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// The order of the two interfaces matters: attach registers them by index, root first and player
// second. GDBus checks incoming calls against this description, so call can unpack arguments
// without testing their types.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)xml";

const char* status_text(Status s) {
  switch (s) {
    case Status::playing: return "Playing";
    case Status::paused: return "Paused";
    default: return "Stopped";
  }
}

// Empty while there is no track: the track id would name one.
GVariant* metadata_variant(const Metadata& m, bool has_track) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  // The builder is ended even with no entries, so that a client reads an empty dictionary rather
  // than an error.
  if (!has_track) return g_variant_builder_end(&b);
  g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(kTrackId));
  if (m.title) g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(m.title->c_str()));
  // xesam:artist is a list of strings, so the single artist text is sent as a list of one.
  if (m.artist) {
    const char* artists[] = {m.artist->c_str(), nullptr};
    g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
  }
  if (m.album) g_variant_builder_add(&b, "{sv}", "xesam:album", g_variant_new_string(m.album->c_str()));
  if (m.art_url) g_variant_builder_add(&b, "{sv}", "mpris:artUrl", g_variant_new_string(m.art_url->c_str()));
  if (m.length_us) g_variant_builder_add(&b, "{sv}", "mpris:length", g_variant_new_int64(*m.length_us));
  return g_variant_builder_end(&b);
}

// D-Bus strings must be valid UTF-8; the page's texts are, but keep the bus safe from anything else.
std::optional<std::string> valid_utf8(std::optional<std::string> s) {
  // An absent or valid text passes through unchanged; otherwise GLib's repaired copy is taken over
  // into a std::string and the GLib buffer freed.
  if (!s || g_utf8_validate(s->data(), static_cast<gssize>(s->size()), nullptr)) return s;
  gchar* fixed = g_utf8_make_valid(s->data(), static_cast<gssize>(s->size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

}  // namespace

std::int64_t ms_to_us(std::uint64_t ms) {
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The limit is tested before multiplying, because the unsigned product could wrap. 1500 gives
  // 1500000; 9223372036854775 is the largest input still multiplied, and anything above it yields
  // the int64 maximum.
  if (ms > kMax / 1000) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(ms * 1000);
}

// Tells a jump from ordinary progress by comparing the new position with the expected one. After a
// playing report of 10 s, a report 3 s later is expected at 13 s: 13.4 s is no jump, 20 s is one.
// While paused the expected position stands still. With no earlier report, after a stop or on a
// new track it is 0, so a track that starts at 30 s counts as a jump.
bool is_jump(const std::optional<PositionReport>& last, const Playback& next, std::int64_t now_us, bool new_track) {
  constexpr std::int64_t kTolerance = 1'000'000;
  if (next.status == Status::stopped) return false;
  std::int64_t expected = 0;
  if (last && !new_track && last->playback.status != Status::stopped) {
    expected = last->playback.position_us;
    if (last->playback.status == Status::playing) expected += std::max<std::int64_t>(0, now_us - last->at_us);
  }
  // The smaller value is subtracted from the larger, so backward jumps count like forward ones; a
  // difference of exactly one second is still tolerated.
  const std::int64_t off = next.position_us > expected ? next.position_us - expected : expected - next.position_us;
  return off > kTolerance;
}

// Both ends are allowed: with a length of 180000000, position 180000000 is accepted and 180000001
// is not. Without a known length only negative positions are refused.
bool accepts_position(std::int64_t position_us, const std::optional<std::int64_t>& length_us) {
  if (position_us < 0) return false;
  return !length_us || position_us <= *length_us;
}

// GDBus and the announcement source hold this object's raw address as their callback data, so it
// must stay in place while attached and be withdrawn before it is freed.
struct MprisService::Impl {
  std::string identity, desktop_entry, bus_name;
  ControlHandler handler;

  LostHandler lost;

  // The main context the service was attached from; every change and request runs there.
  GMainContext* context = nullptr;
  // An owned reference, set by attach and dropped by withdraw; null means there is nothing to send
  // on.
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  // Zero means not registered or not owned, which lets withdraw undo an attach that got only part
  // of the way.
  guint root_id = 0, player_id = 0, owner_id = 0;

  // Atomic because post reads it on the caller's thread, which need not be the one running the
  // main context.
  std::atomic<bool> attached{false};
  bool lost_reported = false;

  // Touched on the service's main context only.
  Metadata metadata;
  Playback playback;
  // Whether the page has reported a track yet; until it has, there is nothing to play, pause or seek in.
  bool has_track = false;

  // What changed since the last announcement: the player's properties by name, and a jump's position.
  // Sent together once the main loop has nothing else to do in this turn.
  std::vector<std::string> changed;
  // Holds one position only: when several jumps fall into the same turn, the last one is
  // announced.
  std::optional<std::int64_t> seeked;
  // Non-null exactly while an announcement is pending; this is a reference of its own besides the
  // one the context holds.
  GSource* announce_source = nullptr;
  // The last playback report, and whether the metadata named another track since.
  std::optional<PositionReport> last_report;
  // Set by set_metadata and cleared by the next set_playback, so that the first position of a new
  // track is measured from 0 and not from the old track's progress.
  bool new_track = false;

  // Each name is listed once however often it changes, since announce reads the value only when it
  // sends.
  void mark_changed(const char* property) {
    if (std::find(changed.begin(), changed.end(), property) == changed.end()) changed.emplace_back(property);
    schedule_announce();
  }

  void schedule_announce() {
    // A pending announcement will pick up the new change too, so one source is enough.
    if (announce_source || !bus) return;
    announce_source = g_idle_source_new();
    // Idle sources start at a lower priority, where steady main loop work could hold the signals
    // back; at default priority they take their turn with other events.
    g_source_set_priority(announce_source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        announce_source,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Impl*>(data);
          // The guard is there because a C++ exception must not unwind through GLib's C code.
          base::guard(kGuardTarget, [&] { self->announce(); });
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(announce_source, context);
  }

  // Destroying the source keeps its callback from running with a pointer to a withdrawn service;
  // the unref gives up the reference held here.
  void cancel_announce() {
    if (!announce_source) return;
    g_source_destroy(announce_source);
    g_source_unref(announce_source);
    announce_source = nullptr;
  }

  // One PropertiesChanged with every changed property's current value, then Seeked after it, so that
  // a client has the new track before it hears where in it playback is.
  void announce() {
    // The pointer is cleared first so that a later change can schedule a new announcement. The
    // context still holds the running source, so dropping this reference does not free it early.
    g_source_unref(announce_source);
    announce_source = nullptr;
    if (!bus) return;
    if (!changed.empty()) {
      GVariantBuilder values;
      g_variant_builder_init(&values, G_VARIANT_TYPE("a{sv}"));
      // The floating values that property returns are taken over by the builder, so nothing is
      // released here.
      for (const auto& name : changed) g_variant_builder_add(&values, "{sv}", name.c_str(), property(kPlayerInterface, name.c_str()));
      changed.clear();
      // The null destination broadcasts the signal, and the null last argument makes the list of
      // invalidated properties empty. Send errors are ignored, so Seeked below is still tried.
      g_dbus_connection_emit_signal(bus, nullptr, kObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                    g_variant_new("(sa{sv}as)", kPlayerInterface, &values, nullptr), nullptr);
    }
    if (seeked) {
      g_dbus_connection_emit_signal(bus, nullptr, kObjectPath, kPlayerInterface, "Seeked", g_variant_new("(x)", *seeked),
                                    nullptr);
      seeked.reset();
    }
  }

  // Serves both on_get and announce, so a client reads the same values it is sent. Returns a
  // floating variant, or null for an unknown name, which on_get turns into an error.
  GVariant* property(const char* interface, const char* name) {
    const std::string n(name);
    if (g_strcmp0(interface, kRootInterface) == 0) {
      if (n == "CanQuit" || n == "CanRaise" || n == "HasTrackList") return g_variant_new_boolean(FALSE);
      if (n == "Identity") return g_variant_new_string(identity.c_str());
      if (n == "DesktopEntry") return g_variant_new_string(desktop_entry.c_str());
      if (n == "SupportedUriSchemes" || n == "SupportedMimeTypes") return g_variant_new_strv(nullptr, 0);
      return nullptr;
    }
    if (n == "PlaybackStatus") return g_variant_new_string(status_text(playback.status));
    if (n == "Rate" || n == "Volume" || n == "MinimumRate" || n == "MaximumRate") return g_variant_new_double(1.0);
    if (n == "Metadata") return metadata_variant(metadata, has_track);
    // This is the position of the last report, not advanced by the time since; clients count on
    // from it themselves and are corrected by Seeked.
    if (n == "Position") return g_variant_new_int64(playback.status == Status::stopped ? 0 : playback.position_us);
    // These three turn true with the first reported track and stay true after a stop, because
    // has_track is not reset.
    if (n == "CanPlay" || n == "CanPause" || n == "CanSeek") return g_variant_new_boolean(has_track);
    if (n == "CanGoNext" || n == "CanGoPrevious" || n == "CanControl") return g_variant_new_boolean(TRUE);
    return nullptr;
  }

  // Runs the handler before replying: if it throws, the invocation is still unanswered and on_call
  // can send the error. A refused position or a missing handler still gets a normal empty reply.
  void call(const char* interface, const char* method, GVariant* params, GDBusMethodInvocation* invocation) {
    const std::string m(method);
    std::optional<ControlRequest> request;
    if (g_strcmp0(interface, kRootInterface) == 0) {
      // The root interface declares only Raise and Quit, so whatever is not Raise is Quit.
      request = ControlRequest{m == "Raise" ? Method::raise : Method::quit};
    } else if (m == "SetPosition") {
      const char* track = nullptr;
      gint64 position = 0;
      // The & in the format borrows the track id from the parameters, so it is not freed.
      g_variant_get(params, "(&ox)", &track, &position);
      // The track id is not compared: there is only one track.
      if (accepts_position(position, metadata.length_us)) request = ControlRequest{Method::set_position, position};
    } else {
      // These requests carry only the method; the offset of Seek and the argument of OpenUri are
      // not unpacked.
      static const std::pair<const char*, Method> kMethods[] = {
          {"Play", Method::play}, {"Pause", Method::pause}, {"PlayPause", Method::play_pause},
          {"Next", Method::next}, {"Previous", Method::previous}, {"Stop", Method::stop},
          {"Seek", Method::seek}, {"OpenUri", Method::open_uri},
      };
      for (const auto& [name, method] : kMethods) {
        if (m == name) request = ControlRequest{method};
      }
    }
    if (request && handler) handler(*request);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static void on_call(GDBusConnection*, const char*, const char*, const char* interface, const char* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    const bool answered = base::guard(kGuardTarget, false, [&] {
      static_cast<Impl*>(data)->call(interface, method, params, invocation);
      return true;
    });
    // An invocation needs exactly one reply, so the error is sent only when call did not reach its
    // own.
    if (!answered) g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "%s failed", method);
  }
  static GVariant* on_get(GDBusConnection*, const char*, const char*, const char* interface, const char* name,
                          GError** error, gpointer data) {
    GVariant* v = base::guard(kGuardTarget, static_cast<GVariant*>(nullptr),
                              [&] { return static_cast<Impl*>(data)->property(interface, name); });
    // GDBus expects an error with a null result; an unknown name and a failure inside the guard
    // both end here.
    if (!v) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No such property: %s", name);
    return v;
  }
  static gboolean on_set(GDBusConnection*, const char*, const char*, const char*, const char* name, GVariant*,
                         GError** error, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Volume and Rate are fixed at 1.0: setting them is accepted and changes nothing.
    if (g_strcmp0(name, "Volume") == 0) {
      base::guard(kGuardTarget, [&] {
        // The request says that a volume was set but not which value, and command_for sends
        // nothing to the page for it.
        if (self->handler) self->handler(ControlRequest{Method::set_volume});
      });
      return TRUE;
    }
    if (g_strcmp0(name, "Rate") == 0) return TRUE;
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "Property %s is read-only", name);
    return FALSE;
  }

  static void on_name_lost(GDBusConnection* connection, const char* name, gpointer data) {
    base::guard(kGuardTarget, [&] {
      auto* self = static_cast<Impl*>(data);
      // The loss is reported once at most, even if the name is taken first and the connection
      // closes later.
      if (self->lost_reported) return;
      self->lost_reported = true;
      if (!self->lost) return;
      // The handler must not destroy the service directly, since it is running inside one of the
      // service's own callbacks; media::attach therefore posts the release to the main loop. A
      // null connection is how GDBus signals that the connection itself is gone.
      self->lost(connection ? std::string("the bus name ") + name + " is taken by another program"
                            : std::string("the session bus connection closed"));
    });
  }

  // Withdraws the objects and the name; nothing is called back afterwards.
  void withdraw() {
    // May run more than once: each id and pointer is reset after use, so the destructor can follow
    // a failed attach. Objects are unregistered before the connection reference they need is
    // dropped.
    cancel_announce();
    if (owner_id) g_bus_unown_name(owner_id);
    owner_id = 0;
    if (bus) {
      if (root_id) g_dbus_connection_unregister_object(bus, root_id);
      if (player_id) g_dbus_connection_unregister_object(bus, player_id);
      g_clear_object(&bus);
    }
    root_id = player_id = 0;
    if (node) g_dbus_node_info_unref(node);
    node = nullptr;
  }
};

MprisService::MprisService(std::string identity, std::string desktop_entry, std::string bus_suffix)
    : impl_(std::make_unique<Impl>()) {
  impl_->identity = std::move(identity);
  impl_->desktop_entry = std::move(desktop_entry);
  impl_->bus_name = "org.mpris.MediaPlayer2." + bus_suffix;
}

MprisService::~MprisService() {
  // Cleared first so that post refuses further changes while the service is being taken down.
  impl_->attached = false;
  impl_->withdraw();
  if (impl_->context) g_main_context_unref(impl_->context);
}

std::optional<std::string> MprisService::attach(GDBusConnection* bus, ControlHandler handler, LostHandler lost) {
  Impl& s = *impl_;
  if (s.attached || s.bus) return std::string("the media controls are already attached");
  if (!bus) return std::string("no session bus");
  s.handler = std::move(handler);
  s.lost = std::move(lost);
  // GDBus delivers the calls for objects registered below to this same thread-default context, so
  // requests and posted changes do not run side by side.
  s.context = g_main_context_ref_thread_default();
  s.bus = G_DBUS_CONNECTION(g_object_ref(bus));
  GError* error = nullptr;
  s.node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {Impl::on_call, Impl::on_get, Impl::on_set, {}};
  s.root_id = g_dbus_connection_register_object(s.bus, kObjectPath, s.node->interfaces[0], &vtable, &s, nullptr, &error);
  // Skipped when the first registration failed, because error is then already set and must not be
  // passed on for a second one.
  if (s.root_id) {
    s.player_id = g_dbus_connection_register_object(s.bus, kObjectPath, s.node->interfaces[1], &vtable, &s, nullptr, &error);
  }
  if (!s.root_id || !s.player_id) {
    std::string text = std::string("bus error: ") + (error ? error->message : "the player could not be exported");
    g_clear_error(&error);
    // Takes back the root object if only the player failed, and clears the bus so that attach can
    // be tried again.
    s.withdraw();
    return text;
  }
  // The name is requested after both objects exist, so a client that sees the name finds the
  // player behind it. Without queueing, a name held elsewhere counts as lost instead of being
  // waited for. The outcome arrives later from the main loop, so success here does not yet mean
  // the name is owned.
  s.owner_id = g_bus_own_name_on_connection(s.bus, s.bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr,
                                            Impl::on_name_lost, &s, nullptr);
  s.attached = true;
  return std::nullopt;
}

// An empty result means the change was accepted, not that it has run: from another thread it is
// still queued. An exception inside the change is not reported to the caller.
std::optional<std::string> MprisService::post(std::function<void(Impl&)> change) {
  if (!impl_->attached) return std::string("the media controls are not attached");
  struct Job {
    Impl* impl;
    std::function<void(Impl&)> change;
  };
  // At once on the service's own main context; from any other thread, queued to it.
  g_main_context_invoke_full(
      impl_->context, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        base::guard(kGuardTarget, [&] { job->change(*job->impl); });
        return G_SOURCE_REMOVE;
      },
      new Job{impl_.get(), std::move(change)}, [](gpointer data) { delete static_cast<Job*>(data); });
  return std::nullopt;
}

std::optional<std::string> MprisService::set_metadata(Metadata metadata) {
  // Texts are repaired before the comparison below, so a repeated report with the same broken text
  // is still recognised as unchanged.
  metadata.title = valid_utf8(std::move(metadata.title));
  metadata.album = valid_utf8(std::move(metadata.album));
  metadata.artist = valid_utf8(std::move(metadata.artist));
  metadata.art_url = valid_utf8(std::move(metadata.art_url));
  return post([metadata = std::move(metadata)](Impl& s) {
    // The page reports the whole track again with each report; only a change is announced.
    const bool first = !s.has_track;
    // The first report counts even when all its fields are empty, since it is what makes the
    // player controllable.
    if (metadata == s.metadata && !first) return;
    s.new_track = true;
    s.metadata = metadata;
    s.has_track = true;
    s.mark_changed("Metadata");
    if (first) {
      for (const char* can : {"CanPlay", "CanPause", "CanSeek"}) s.mark_changed(can);
    }
  });
}

std::optional<std::string> MprisService::set_playback(Playback playback) {
  return post([playback](Impl& s) {
    const std::int64_t now = g_get_monotonic_time();
    // Judged before last_report and new_track are overwritten, as both feed the comparison. A new
    // track's metadata must be set before its playback, the order media_update keeps, or its
    // position is measured against the previous track.
    if (is_jump(s.last_report, playback, now, s.new_track)) {
      s.seeked = playback.position_us;
      s.schedule_announce();
    }
    s.new_track = false;
    s.last_report = PositionReport{playback, now};
    const bool status_changed = s.playback.status != playback.status;
    s.playback = playback;
    if (s.playback.status == Status::stopped) s.playback.position_us = 0;
    // Ordinary progress announces nothing: a report that only moves from 12 s to 13 s in one
    // second of playing changes the stored position and sends no signal.
    if (status_changed) s.mark_changed("PlaybackStatus");
  });
}

}  // namespace media
