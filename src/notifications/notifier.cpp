// The one notification thread: it shows each item through the Notifications service and follows the
// service's ActionInvoked and NotificationClosed signals for the notifications it showed.
#include <gio/gio.h>
#include <unistd.h>

#include <mutex>
#include <system_error>
#include <thread>

#include "base/fatal.h"
#include "base/guard.h"
#include "base/log.h"
#include "base/paths.h"
#include "desktop_notify/notify.h"
#include "config/identity.h"
#include "deep_link/deep_link.h"
#include "notifications/notifications.h"

namespace notifications {
namespace {

constexpr const char* kTarget = "quorvane_desktop_lib::notifications";
constexpr int kCallTimeoutMs = 10000;

// The running executable's file name, the notification's icon name.
std::string executable_name() {
  auto exe = paths::executable();
  return exe ? exe->filename().string() : std::string(config::kPackageName);
}

class Notifier {
 public:
  Notifier() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {}

  // Starts the thread; false when it cannot be started.
  bool start() {
    try {
      std::thread([this] { run(); }).detach();
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  void post(Delivered item) {
    struct Job {
      Notifier* self;
      Delivered item;
    };
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* job = static_cast<Job*>(data);
          base::guard(kTarget, [&] { job->self->show_now(std::move(job->item)); });
          return G_SOURCE_REMOVE;
        },
        new Job{this, std::move(item)}, [](gpointer data) { delete static_cast<Job*>(data); });
  }

 private:
  void run() {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);  // until the process ends
  }

  // Connects and subscribes once; nothing happens until that succeeds.
  bool ensure_bus(std::string& error) {
    if (bus_) return true;
    GError* e = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
    if (!bus_) {
      error = e && e->message ? e->message : "no session bus";
      g_clear_error(&e);
      return false;
    }
    // Subscribed before the first Notify, so no answer can be missed.
    g_dbus_connection_signal_subscribe(bus_, desktop_notify::kService, desktop_notify::kInterface, "ActionInvoked",
                                       desktop_notify::kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this,
                                       nullptr);
    g_dbus_connection_signal_subscribe(bus_, desktop_notify::kService, desktop_notify::kInterface,
                                       "NotificationClosed", desktop_notify::kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                       on_signal, this, nullptr);
    return true;
  }

  void show_now(Delivered item) {
    std::string error;
    if (!ensure_bus(error)) {
      QLOG_WARN(kTarget, "notification not shown: " + error);
      return;
    }
    desktop_notify::Notification n;
    n.app_name = config::kProductName;
    n.icon = icon_;
    n.summary = std::move(item.title);
    n.body = std::move(item.body);
    n.actions = {{"default", "Open"}};
    // As the page's notifications: the desktop groups both with the program's entry.
    n.hints = {{"desktop-entry", config::kIdentifier}};
    auto shown = desktop_notify::notify_sync(bus_, n, kCallTimeoutMs);
    if (auto* text = std::get_if<std::string>(&shown)) {
      QLOG_WARN(kTarget, "notification not shown: " + *text);
      return;
    }
    paths_.add(std::get<std::uint32_t>(shown), std::move(item.path));
  }

  static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                        GVariant* params, gpointer data) {
    base::guard(kTarget, [&] { static_cast<Notifier*>(data)->answer(signal, params); });
  }

  void answer(const char* signal, GVariant* params) {
    guint32 id = 0;
    Response response = Response::closed;
    if (g_strcmp0(signal, "ActionInvoked") == 0) {
      if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) return;
      const char* action = nullptr;
      g_variant_get(params, "(u&s)", &id, &action);
      response = g_strcmp0(action, "default") == 0 ? Response::default_action : Response::other_action;
    } else {
      if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) return;
      guint32 reason = 0;
      g_variant_get(params, "(uu)", &id, &reason);
    }
    // Only notifications of this program, each answered once.
    auto path = paths_.take(id);
    if (!path) return;
    handle_notification_action(
        response, *path, [](std::string p) { deep_link::open_path(std::move(p)); }, [] { deep_link::focus_main(); });
  }

  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* bus_ = nullptr;
  std::string icon_ = executable_name();
  ShownPaths paths_;
};

}  // namespace

void show(Delivered item) {
  static std::mutex m;
  static Notifier* notifier = nullptr;  // lives until the process ends
  {
    std::lock_guard lock(m);
    if (!notifier) {
      auto* n = new Notifier();
      if (!n->start()) base::fatal("failed to spawn thread");
      notifier = n;
    }
  }
  notifier->post(std::move(item));
}

}  // namespace notifications
