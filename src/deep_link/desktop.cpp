#include "deep_link/desktop.h"

#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <chrono>
#include <vector>

#include "base/log.h"
#include "base/runtime.h"
#include "config/identity.h"

namespace deep_link {
namespace {

constexpr const char* kTarget = "quorvane_desktop_lib";
namespace fs = std::filesystem;

// The program's own path when the image's path is not known.
std::string current_executable() { return paths::executable().value_or(fs::path()).string(); }

// A program on the given PATH. GLib's g_find_program_in_path reads only the process's own PATH (the
// variant that takes one needs GLib 2.76), and the caller's PATH is our rule here, so tests can choose.
std::optional<std::string> find_program(const char* name, const paths::EnvLookup& env) {
  auto path = env("PATH");
  if (!path) return std::nullopt;
  size_t start = 0;
  while (start <= path->size()) {
    size_t end = path->find(':', start);
    if (end == std::string::npos) end = path->size();
    std::string dir = path->substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = (fs::path(dir) / name).string();
      if (g_file_test(candidate.c_str(), G_FILE_TEST_IS_EXECUTABLE) &&
          !g_file_test(candidate.c_str(), G_FILE_TEST_IS_DIR)) {
        return candidate;
      }
    }
    start = end + 1;
  }
  return std::nullopt;
}

// The environment handed to the tools: the looked-up values of the variables they read.
std::vector<std::string> tool_environment(const paths::EnvLookup& env) {
  std::vector<std::string> out;
  for (const char* name : {"PATH", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS",
                           "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_SESSION_VERSION", "DBUS_SESSION_BUS_ADDRESS",
                           "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "LANG"}) {
    if (auto v = env(name)) out.push_back(std::string(name) + "=" + *v);
  }
  return out;
}

// How long a desktop tool may run. They finish in well under a second; one that hangs (a broken
// script, a file system that does not answer) is ended, so it never holds a worker for good.
constexpr std::chrono::seconds kToolTime{20};

// Runs a tool to its end, ending it after kToolTime; true when it exited with status 0.
bool run_tool(const std::vector<std::string>& argv, const paths::EnvLookup& env) {
  std::vector<const char*> a;
  for (auto& s : argv) a.push_back(s.c_str());
  a.push_back(nullptr);
  auto env_strings = tool_environment(env);
  std::vector<const char*> e;
  for (auto& s : env_strings) e.push_back(s.c_str());
  e.push_back(nullptr);
  g_autoptr(GSubprocessLauncher) launcher = g_subprocess_launcher_new(
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  g_subprocess_launcher_set_environ(launcher, const_cast<gchar**>(e.data()));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GSubprocess) child = g_subprocess_launcher_spawnv(launcher, a.data(), &error);
  if (!child) {
    QLOG_WARN(kTarget, std::string("could not run ") + argv.front() + ": " + error->message);
    return false;
  }
  // The wait runs on a main context of this call's own, with the time limit beside it.
  g_autoptr(GMainContext) context = g_main_context_new();
  g_main_context_push_thread_default(context);
  bool ended = false, late = false;
  g_subprocess_wait_async(
      child, nullptr, [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; }, &ended);
  g_autoptr(GSource) limit = g_timeout_source_new(static_cast<guint>(rt::scaled(kToolTime).count()));
  g_source_set_callback(
      limit,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &late, nullptr);
  g_source_attach(limit, context);
  while (!ended && !late) g_main_context_iteration(context, TRUE);
  if (!ended) {
    QLOG_WARN(kTarget, argv.front() + " did not finish in time; ended");
    g_subprocess_force_exit(child);
    while (!ended) g_main_context_iteration(context, TRUE);
  }
  g_source_destroy(limit);
  g_main_context_pop_thread_default(context);
  return !late && g_subprocess_get_successful(child);
}

// Replaces `file` with `text` in one step.
std::optional<std::string> write_atomically(const fs::path& file, const std::string& text) {
  GError* error = nullptr;
  if (!g_file_set_contents(file.c_str(), text.data(), static_cast<gssize>(text.size()), &error)) {
    std::string message = error->message;
    g_clear_error(&error);
    return message;
  }
  return std::nullopt;
}

// Sets the scheme's default handler in the user's mimeapps.list, keeping everything else in it.
std::optional<std::string> write_default_handler(const fs::path& config_home) {
  std::error_code ec;
  fs::create_directories(config_home, ec);
  const fs::path file = config_home / "mimeapps.list";
  GKeyFile* keys = g_key_file_new();
  GError* error = nullptr;
  if (!g_key_file_load_from_file(keys, file.c_str(),
                                 static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
                                 &error)) {
    // Only a missing file may be started afresh: one that cannot be read whole stays as it is, since
    // writing back what was read of it would drop the user's other choices.
    if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
      std::string message = "cannot read " + file.string() + ": " + (error->message ? error->message : "unknown error");
      g_clear_error(&error);
      g_key_file_free(keys);
      return message;
    }
    g_clear_error(&error);
  }
  g_key_file_set_string(keys, "Default Applications", kSchemeMimeType, kHandlerEntryName);
  gsize length = 0;
  gchar* data = g_key_file_to_data(keys, &length, nullptr);
  auto result = write_atomically(file, std::string(data, length));
  g_free(data);
  g_key_file_free(keys);
  return result;
}

}  // namespace

std::string exec_argument(std::string_view arg) {
  // The characters that oblige an argument to be quoted.
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#`()";
  const bool quoted = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  std::string out = quoted ? "\"" : "";
  for (char c : arg) {
    if (c == '%') {
      out += "%%";
    } else if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      out.push_back('\\');
      out.push_back(c);
    } else {
      out.push_back(c);
    }
  }
  if (quoted) out.push_back('"');
  return out;
}

std::optional<std::string> handler_entry(const std::string& exec_path) {
  if (exec_path.empty() || !g_utf8_validate(exec_path.data(), static_cast<gssize>(exec_path.size()), nullptr)) {
    return std::nullopt;
  }
  GKeyFile* keys = g_key_file_new();
  const char* group = "Desktop Entry";
  g_key_file_set_string(keys, group, "Type", "Application");
  g_key_file_set_string(keys, group, "Name", config::kProductName);
  // The key file escapes the value once more (a backslash is written "\\").
  g_key_file_set_string(keys, group, "Exec", (exec_argument(exec_path) + " %u").c_str());
  g_key_file_set_string(keys, group, "Terminal", "false");
  g_key_file_set_string(keys, group, "NoDisplay", "true");
  g_key_file_set_string(keys, group, "MimeType", (std::string(kSchemeMimeType) + ";").c_str());
  gsize length = 0;
  gchar* data = g_key_file_to_data(keys, &length, nullptr);
  std::string text(data, length);
  g_free(data);
  g_key_file_free(keys);
  return text;
}

std::optional<std::string> register_with_desktop(const std::string& exec_path, const paths::EnvLookup& env) {
  auto entry = handler_entry(exec_path);
  if (!entry) return std::string("the program's path cannot be written into a desktop entry");
  auto data_home = paths::user_data_home(env);
  auto config_home = paths::user_config_home(env);
  if (!data_home || !config_home) return std::string("no home folder");

  const fs::path apps = *data_home / "applications";
  std::error_code ec;
  fs::create_directories(apps, ec);
  if (ec) return "cannot create " + apps.string() + ": " + ec.message();
  if (auto error = write_atomically(apps / kHandlerEntryName, *entry)) return error;

  if (auto tool = find_program("update-desktop-database", env)) run_tool({*tool, apps.string()}, env);
  if (auto tool = find_program("xdg-mime", env)) {
    if (run_tool({*tool, "default", kHandlerEntryName, kSchemeMimeType}, env)) return std::nullopt;
  }
  return write_default_handler(*config_home);
}

void register_if_appimage(const paths::EnvLookup& env) {
  auto image = env("APPIMAGE");
  if (!image) return;
  std::string exec_path = image->empty() ? current_executable() : *image;
  rt::spawn_blocking([exec_path, env] {
    if (auto error = register_with_desktop(exec_path, env)) {
      QLOG_WARN(kTarget, "could not register the link scheme: " + *error);
    }
  });
}

}  // namespace deep_link
