#include "lib/run.h"

#include <cstdio>
#include <cstdlib>

#include "api/api.h"
#include "assets/scope.h"
#include "auth/app_session.h"
#include "auth/file_vault.h"
#include "base/log.h"
#include "base/paths.h"
#include "config/app_config.h"
#include "deep_link/deep_link.h"
#include "deep_link/desktop.h"
#include "lib/dispatch.h"
#include "media/media.h"
#include "net/preferred.h"
#include "notifications/poller.h"
#include "offline/store.h"
#include "shell/app.h"
#include "shell/asset.h"
#include "shell/bridge.h"
#include "host/host.h"
#include "tray/tray.h"
#include "webkit/prepare.h"
#include "webkit/tune.h"
#include "window/chrome.h"
#include "window/color_scheme.h"
#include "window/drag_region.h"
#include "window/lifecycle.h"
#include "window/navigation.h"

namespace quorvane {
namespace {

constexpr const char* kLogTarget = "quorvane_desktop_lib";

// --- the set-up steps ---------------------------------------------------------------------------

// The per-user local data directory holds the token vault and the remembered address; without one,
// both are skipped and the start goes on.
StepResult open_local_data() {
  if (auto data_dir = paths::local_data_dir(config::kIdentifier)) {
    file_vault::set_dir(*data_dir);
    net::init(*data_dir);
  }
  return std::nullopt;
}

// The offline directory opens to the asset scheme, whether or not the data directory was found (the
// start already opened it; this brings back a directory removed since).
StepResult allow_offline_assets() {
  offline::allow_asset_access();
  return std::nullopt;
}

// The session restore runs in the background; the page's first auth_status gets its status.
StepResult restore_session() {
  auth::start_session_restore();
  return std::nullopt;
}

// Under an AppImage the link scheme is registered with the desktop (in the background; a failure is
// ignored).
StepResult register_link_scheme() {
  deep_link::register_if_appimage();
  return std::nullopt;
}

// Links of a later launch arrive through the second-launch handler; the links this launch was started
// with are routed now, in command-line order.
StepResult route_start_links() {
  for (const auto& link : deep_link::start_links(shell::start_arguments())) deep_link::handle(link);
  return std::nullopt;
}

// Engine tuning of the main web view.
StepResult tune_web_view() {
  webkit::tune();
  return std::nullopt;
}

// The dark window theme; a failure is only logged.
StepResult apply_window_theme() {
  if (auto error = chrome::apply(true)) QLOG_WARN(kLogTarget, "window colours unavailable: " + *error);
  return std::nullopt;
}

// The MPRIS media controls; the program runs without them when they cannot start.
StepResult attach_media_controls() {
  if (auto error = media::attach()) QLOG_WARN(kLogTarget, "media controls unavailable: " + *error);
  return std::nullopt;
}

// The tray: a menu or icon that cannot be made ends the start; a desktop without a status area does not.
StepResult build_tray() { return tray::build(); }

// The inbox poller runs in the background for the rest of the process.
StepResult start_notification_poller() {
  notifications::start();
  return std::nullopt;
}

// The desktop's colour scheme, for the page's "system" theme: read and watched in the background.
StepResult watch_color_scheme() {
  color_scheme::watch();
  return std::nullopt;
}

constexpr SetUpStep kSetUpSteps[] = {
    {"local data directory", open_local_data},
    {"offline assets", allow_offline_assets},
    {"session restore", restore_session},
    {"link scheme registration", register_link_scheme},
    {"start links", route_start_links},
    {"web view tuning", tune_web_view},
    {"window theme", apply_window_theme},
    {"media controls", attach_media_controls},
    {"tray", build_tray},
    {"notification poller", start_notification_poller},
    {"colour scheme watch", watch_color_scheme},
};

}  // namespace

std::span<const SetUpStep> set_up_steps() { return kSetUpSteps; }

std::optional<std::string> set_up() {
  for (const auto& step : set_up_steps()) {
    if (auto error = step.run()) return error;
  }
  return std::nullopt;
}

void run(int argc, char** argv) {
  // The environment must be written before any toolkit code or other thread exists.
  webkit::prepare();
  // The page bridge and the program's own commands behind it.
  shell::add_view_hook(shell::install_bridge);
  shell::set_command_handler(dispatch::dispatch_command);
  // Local files for the page, limited to the offline directory. The directory is settled now, under
  // both its spellings, and handed to helper processes through the environment while this is still
  // the process's only thread.
  assets::scope::set_configured(config::kAssetScope, paths::local_data_dir(config::kIdentifier));
  offline::allow_asset_access();
  assets::scope::export_to_environment();
  shell::register_scheme(std::string(shell::asset::kScheme), shell::asset::handle,
                         shell::SchemeOptions{.secure = true, .cors_enabled = true, .local = false});
  // A later launch hands its links to this instance; the view only ever shows the app itself.
  shell::set_second_launch_handler(deep_link::handle_second_launch);
  navigation::guard();
  drag_region::install();
  // The service API proxy for the web client.
  shell::register_scheme("api", api::handle, shell::SchemeOptions{.secure = true, .cors_enabled = true, .local = false});
  // The account session, shared by the sign-in commands, the api scheme and the sign-in callback.
  auth::install();
  deep_link::set_auth_callback_handler(
      [](std::string link) { auth::handle_sign_in_callback(std::move(link), [] { deep_link::focus_main(); }); });
  // Closing the window only hides it.
  shell::set_close_handler(lifecycle::on_close_request);
#ifdef QUORVANE_TEST_HOOKS
  shell::add_test_message(lifecycle::kTestQuitMessage, lifecycle::quit);
#endif
  int status = shell::run_application(argc, argv, shell::AppOptions{.set_up = set_up});
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace quorvane
