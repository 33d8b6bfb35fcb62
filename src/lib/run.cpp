#include "lib/run.h"

#include <cstdio>
#include <cstdlib>

#include "api/api.h"
#include "auth/app_session.h"
#include "auth/file_vault.h"
#include "base/log.h"
#include "base/paths.h"
#include "config/app_config.h"
#include "lib/dispatch.h"
#include "media/media.h"
#include "notifications/poller.h"
#include "offline/store.h"
#include "deep_link/deep_link.h"
#include "deep_link/desktop.h"
#include "net/preferred.h"
#include "shell/app.h"
#include "shell/asset.h"
#include "shell/bridge.h"
#include "tray/tray.h"
#include "webkit/prepare.h"
#include "webkit/tune.h"
#include "window/chrome.h"
#include "window/lifecycle.h"
#include "window/navigation.h"

namespace quorvane {

std::optional<std::string> set_up() {
  // 1. The per-user local data directory holds the token vault and the remembered address; without
  // one, both are skipped and the start goes on.
  if (auto data_dir = paths::local_data_dir()) {
    file_vault::set_dir(*data_dir);
    net::init(*data_dir);
  }
  // 2. The offline directory opens to the asset scheme, whatever came of step 1.
  offline::allow_asset_access();
  // 3. The session restore runs in the background; the page's first auth_status gets its status.
  auth::start_session_restore();

  // 5. Under an AppImage the link scheme is registered with the desktop (in the background; a
  // failure is ignored).
  deep_link::register_if_appimage();
  // 6.-7. Links of a later launch arrive through the second-launch handler; the links this
  // launch was started with are routed now, in command-line order.
  for (const auto& link : deep_link::start_links(shell::start_arguments())) deep_link::handle(link);
  // 8. Engine tuning of the main web view.
  webkit::tune(shell::main_web_view());
  // 9. The dark window theme.
  if (auto error = chrome::apply(true)) QLOG_WARN("quorvane_desktop_lib", "window colours unavailable: " + *error);
  // 10. The MPRIS media controls; the program runs without them when they cannot start.
  if (auto error = media::attach()) QLOG_WARN("quorvane_desktop_lib", "media controls unavailable: " + *error);
  // 11. The tray: a menu or icon that cannot be made ends the start; a desktop without a status area
  // does not.
  if (auto error = tray::build()) return error;
  // 12. The inbox poller runs in the background for the rest of the process.
  notifications::start();
  return std::nullopt;
}

void run(int argc, char** argv) {
  // The environment must be written before any toolkit code or other thread exists.
  webkit::prepare();
  // The page bridge and the program's own commands behind it.
  shell::add_view_hook(shell::install_bridge);
  shell::set_command_handler(dispatch::dispatch_command);
  // Local files for the page, limited to the offline directory.
  shell::asset::set_configured_scope(config::kAssetScope, paths::local_data_dir());
  shell::register_scheme(std::string(shell::asset::kScheme), shell::asset::handle,
                         shell::SchemeOptions{.secure = true, .cors_enabled = true, .local = false});
  // A later launch hands its links to this instance; the view only ever shows the app itself.
  shell::set_second_launch_handler(deep_link::handle_second_launch);
  shell::add_view_hook(navigation::guard);
  // The service API proxy for the web client.
  shell::register_scheme("api", api::handle, shell::SchemeOptions{.secure = true, .cors_enabled = true, .local = false});
  // The account session, shared by the sign-in commands, the api scheme and the sign-in callback.
  auth::install();
  deep_link::set_auth_callback_handler(
      [](std::string link) { auth::handle_sign_in_callback(std::move(link), [] { deep_link::focus_main(); }); });
  // Closing the window only hides it.
  shell::add_view_hook([](WebKitWebView*, WebKitUserContentManager*) { lifecycle::hide_on_close(shell::main_window()); });
#ifdef QUORVANE_TEST_HOOKS
  shell::add_view_hook(lifecycle::install_test_quit);
#endif
  int status = shell::run_application(argc, argv, shell::AppOptions{.set_up = set_up});
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace quorvane
