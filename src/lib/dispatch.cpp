#include "lib/dispatch.h"

#include <algorithm>
#include <cstring>

#include "auth/app_session.h"
#include "auth/commands.h"
#include "base/runtime.h"
#include "deep_link/deep_link.h"
#include "media/media.h"
#include "offline/cancels.h"
#include "offline/download.h"
#include "offline/store.h"
#include "tray/tray.h"
#include "window/chrome.h"
#include "window/color_scheme.h"
#include "window/fullscreen.h"
#include "window/lifecycle.h"

namespace dispatch {
namespace {

constexpr Mode sync = Mode::sync;
[[maybe_unused]] constexpr Mode async = Mode::async;

// The command table.
//
// Adding a command is one row:
//   command<T1, T2>("name", sync|async, {"jsonKey1", "jsonKey2"}, [](const Call& call, T1 a, T2 b) {
//     return ok(module::name(a, b));      // or from(variant<value, error>), or fail(error value)
//   }),
// The types come from the readers of base/json_read.h (std::string, bool, std::uint64_t,
// std::array<std::uint8_t, N>, std::optional<T>, or a record with its own jsonread::Reader);
// list the keys in the order of the command's arguments. Sync rows run on the main thread and must
// not wait; async rows run on a worker thread and may. Link the module's library to q_lib.
std::vector<Command> build_table() {
  return {
      command<>("offline_directory", sync, {}, [](const Call&) { return from(offline::offline_directory()); }),
      command<>("offline_free_bytes", sync, {},
                [](const Call&) {
                  auto free = offline::offline_free_bytes();
                  return ok(free ? json(*free) : json(nullptr));
                }),
      command<std::string>("offline_cancel", sync, {"trackId"},
                           [](const Call&, std::string track_id) {
                             offline::offline_cancel(track_id);
                             return ok();
                           }),
      command<std::string, std::string>("offline_download", async, {"trackId", "url"},
                                        [](const Call&, std::string track_id, std::string url) {
                                          return from(offline::offline_download(track_id, url));
                                        }),
      command<std::string, std::string>("offline_save_artwork", async, {"trackId", "url"},
                                        [](const Call&, std::string track_id, std::string url) {
                                          return from(offline::offline_save_artwork(track_id, url));
                                        }),
      command<>("offline_files", async, {}, [](const Call&) { return ok(offline::offline_files()); }),
      command<std::string, std::uint64_t>("offline_verify", async, {"fileName", "bytes"},
                                          [](const Call&, std::string name, std::uint64_t bytes) {
                                            return ok(offline::offline_verify(name, bytes));
                                          }),
      command<std::string>("offline_remove", async, {"fileName"},
                           [](const Call&, std::string name) {
                             auto failure = offline::offline_remove(name);
                             return failure ? fail(failure->to_json()) : ok();
                           }),
      // The window and the program's end.
      command<>("app_quit", sync, {},
                [](const Call&) {
                  lifecycle::app_quit();
                  return ok();
                }),
      command<bool>("window_set_fullscreen", sync, {"enter"},
                    [](const Call&, bool enter) {
                      // The calling web view's window: the program has only the main one.
                      auto error = fullscreen::window_set_fullscreen(enter);
                      return error ? fail(*error) : ok();
                    }),
      command<std::array<std::uint8_t, 3>, bool>("window_chrome", sync, {"background", "dark"},
                                                 [](const Call&, std::array<std::uint8_t, 3>, bool dark) {
                                                   // The background colour is read and not used.
                                                   auto error = chrome::apply(dark);
                                                   return error ? fail(*error) : ok();
                                                 }),
      // Media controls and the tray's now-playing line: the playing track, or nothing playing.
      command<media::NowPlaying>("media_update", sync, {"playing"},
                                 [](const Call&, media::NowPlaying playing) {
                                   tray::set_now_playing(tray::Track{playing.title, playing.artist}, playing.is_playing);
                                   auto error = media::media_update(playing);
                                   return error ? fail(*error) : ok();
                                 }),
      command<>("media_clear", sync, {},
                [](const Call&) {
                  tray::set_now_playing(std::nullopt, false);
                  auto error = media::media_clear();
                  return error ? fail(*error) : ok();
                }),
      // The desktop's colour scheme, for the page's "system" theme.
      command<>("window_color_scheme", sync, {}, [](const Call&) { return ok(color_scheme::to_json(color_scheme::current())); }),
      // Links: the page is ready for navigation requests and takes the one kept for it.
      command<>("deep_link_ready", sync, {},
                [](const Call&) {
                  auto path = deep_link::deep_link_ready();
                  return ok(path ? json(*path) : json(nullptr));
                }),
      // The account session. auth_has_session reads the token store, which can wait on the session
      // bus, so it runs as a task and the main thread never waits for it.
      command<>("auth_has_session", async, {}, [](const Call&) { return ok(auth::auth_has_session(auth::state())); }),
      command<>("auth_status", async, {}, [](const Call&) { return ok(auth::page_json(auth::auth_status(auth::state()))); }),
      command<std::string, std::string>("auth_login", async, {"email", "password"},
                                        [](const Call&, std::string email, std::string password) {
                                          auto a = auth::page_answer(auth::auth_login(auth::state(), email, password));
                                          return Answer{a.ok, std::move(a.value)};
                                        }),
      command<std::string, std::string, std::string>(
          "auth_register", async, {"email", "password", "displayName"},
          [](const Call&, std::string email, std::string password, std::string display_name) {
            auto a = auth::page_answer(auth::auth_register(auth::state(), email, password, display_name));
            return Answer{a.ok, std::move(a.value)};
          }),
      command<std::string>("auth_oauth_start", async, {"provider"},
                           [](const Call&, std::string provider) {
                             auto a = auth::page_answer(auth::auth_oauth_start(auth::state(), provider));
                             return Answer{a.ok, std::move(a.value)};
                           }),
      command<>("auth_refresh", async, {},
                [](const Call&) {
                  auto a = auth::page_answer(auth::auth_refresh(auth::state()));
                  return Answer{a.ok, std::move(a.value)};
                }),
      command<>("auth_access_token", async, {},
                [](const Call&) {
                  auto a = auth::page_answer(auth::auth_access_token(auth::state()));
                  return Answer{a.ok, std::move(a.value)};
                }),
      command<>("auth_logout", async, {},
                [](const Call&) {
                  auth::auth_logout(auth::state());
                  return ok();
                }),
      command<>("auth_logout_all", async, {},
                [](const Call&) {
                  auth::auth_logout_all(auth::state());
                  return ok();
                }),
      command<>("auth_forget", async, {},
                [](const Call&) {
                  auth::auth_forget(auth::state());
                  return ok();
                }),
  };
}

// Runs a row and answers; conversion failures and escaped exceptions become rejections.
void run(const Command& c, const json& args, const Call& call, const shell::Resolver& resolver) {
  try {
    resolver.answer(c.run(args, call));
  } catch (const shell::ArgError& e) {
    resolver.reject(e.message);
  } catch (const std::exception& e) {
    resolver.reject(std::string(e.what()));
  }
}

}  // namespace

const std::vector<Command>& commands() {
  static const std::vector<Command> table = build_table();
  return table;
}

bool dispatch_command(shell::Invocation& inv) { return dispatch_in(commands(), inv); }

bool dispatch_in(const std::vector<Command>& table, shell::Invocation& inv) {
  // Names outside the table's length bounds are not commands; nothing is compared.
  size_t min_len = SIZE_MAX, max_len = 0;
  for (const auto& c : table) {
    min_len = std::min(min_len, c.name.size());
    max_len = std::max(max_len, c.name.size());
  }
  const std::string& name = inv.command;
  const size_t n = name.size();
  if (n < min_len || n > max_len) return false;
  const Command* found = nullptr;
  for (const auto& c : table) {
    if (c.name.size() == n && std::memcmp(c.name.data(), name.data(), n) == 0) {
      found = &c;
      break;
    }
  }
  if (!found) return false;

  Call call{inv.window};
  if (found->mode == Mode::sync) {
    run(*found, inv.args, call, inv.resolver);
  } else {
    // Commands may wait long (the keyring, a browser sign-in, a download): never on the threads that
    // serve the page's requests.
    rt::spawn_long([command = *found, args = std::move(inv.args), call = std::move(call), resolver = inv.resolver] {
      run(command, args, call, resolver);
    });
  }
  return true;
}

}  // namespace dispatch
