// The desktop entry that makes an AppImage the handler of "quorvane" links: its Exec line survives
// any path, and the registration makes it the default handler.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "deep_link/desktop.h"

namespace {

// Waits of the program are shortened in test builds: the tools' limit becomes 5 s.
[[maybe_unused]] const bool kShortWaits = setenv("QUORVANE_TEST_TIME_SCALE", "0.25", 1) == 0;

namespace fs = std::filesystem;

struct Temp {
  fs::path path;
  Temp() {
    std::string tmpl = (fs::temp_directory_path() / "quorvane-desktop-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~Temp() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

paths::EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

std::string read(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ExecArgument, QuotesOnlyWhereAReservedCharacterAsksForIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/opt/Quorvane.AppImage", "/opt/Quorvane.AppImage"},
      {"/usr/local/bin/quorvane-desktop", "/usr/local/bin/quorvane-desktop"},
      {"/opt/x=1,y+z@v:w", "/opt/x=1,y+z@v:w"},
      {"/opt/50%off", "/opt/50%%off"},
      {"/a b/c", "\"/a b/c\""},
      {"/a\tb", "\"/a\tb\""},
      {R"(/x"y`z$w\v%u)", R"("/x\"y\`z\$w\\v%%u")"},
      {"/it's;|&<>*?#()~", "\"/it's;|&<>*?#()~\""},
      {"", "\"\""},
  };
  for (const auto& [arg, expected] : cases) EXPECT_EQ(deep_link::exec_argument(arg), expected) << arg;
}

// The entry is read back by the desktop's own loader and started with a link: the program at the
// awkward path receives exactly the link.
TEST(HandlerEntry, StartsTheImageAtAnyPathWithTheLink) {
  Temp tmp;
  const std::vector<std::string> names{"plain", "50%off", "with blanks", "quote\"s and 'single'", "dollar $HOME", "back`tick`",
                                       "back\\slash\\", "100% %u %f", "mixed \"$`\\% ;|&"};
  for (const auto& name : names) {
    const fs::path dir = tmp.path / name;
    fs::create_directories(dir);
    const fs::path program = dir / "Quorvane.AppImage";
    const fs::path log = tmp.path / "log.txt";
    fs::remove(log);
    std::ofstream(program) << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$0\" \"$1\" > '" << log.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    // GIO checks that the program exists before it expands "%%" in it; for a path with "%" that
    // check looks at the escaped spelling, so give it something to find there. The launch itself
    // expands "%%" and starts the real path.
    if (name.find('%') != std::string::npos) {
      std::string escaped = dir.string();
      for (size_t at = 0; (at = escaped.find('%', at)) != std::string::npos; at += 2) escaped.insert(at, "%");
      fs::create_directories(escaped);
      std::ofstream(fs::path(escaped) / "Quorvane.AppImage") << "#!/bin/sh\nexit 3\n";
      fs::permissions(fs::path(escaped) / "Quorvane.AppImage", fs::perms::owner_all);
    }

    auto entry = deep_link::handler_entry(program.string());
    ASSERT_TRUE(entry) << name;
    const fs::path file = tmp.path / "handler.desktop";
    std::ofstream(file) << *entry;

    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
    ASSERT_NE(info, nullptr) << name << "\n" << *entry;
    EXPECT_TRUE(g_app_info_supports_uris(G_APP_INFO(info)));
    GList* uris = g_list_append(nullptr, const_cast<char*>("quorvane://track/a1?x=1&y=2"));
    GError* error = nullptr;
    EXPECT_TRUE(g_app_info_launch_uris(G_APP_INFO(info), uris, nullptr, &error)) << (error ? error->message : "");
    g_clear_error(&error);
    g_list_free(uris);
    g_object_unref(info);

    std::string line;
    for (int i = 0; i < 200 && line.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      line = read(log);
    }
    EXPECT_EQ(line, "1|" + program.string() + "|quorvane://track/a1?x=1&y=2\n") << name;
  }
}

TEST(HandlerEntry, DeclaresTheSchemeAndRefusesPathsThatAreNotText) {
  auto entry = deep_link::handler_entry("/opt/q.AppImage");
  ASSERT_TRUE(entry);
  EXPECT_NE(entry->find("MimeType=x-scheme-handler/quorvane;\n"), std::string::npos);
  EXPECT_NE(entry->find("Exec=/opt/q.AppImage %u\n"), std::string::npos);
  EXPECT_NE(entry->find("Type=Application\n"), std::string::npos);
  EXPECT_FALSE(deep_link::handler_entry("/opt/bad\xFF.AppImage"));
  EXPECT_FALSE(deep_link::handler_entry(""));
}

// Without xdg-mime on PATH the user's mimeapps.list is written directly, keeping what it held.
TEST(Register, WritesTheDefaultHandlerItselfWithoutTools) {
  Temp tmp;
  const fs::path home = tmp.path / "home";
  fs::create_directories(home / ".config");
  std::ofstream(home / ".config/mimeapps.list")
      << "# mine\n[Default Applications]\nx-scheme-handler/https=browser.desktop\nx-scheme-handler/quorvane=old.desktop\n"
         "[Added Associations]\ntext/plain=editor.desktop;\n";
  fs::create_directories(tmp.path / "empty-bin");
  auto env = env_of({{"HOME", home.string()}, {"PATH", (tmp.path / "empty-bin").string()}});
  EXPECT_EQ(deep_link::register_with_desktop("/opt/Quorvane $1.AppImage", env), std::nullopt);

  const std::string entry = read(home / ".local/share/applications" / deep_link::kHandlerEntryName);
  // Two levels: the Exec quoting escapes "$", the key file then escapes that backslash.
  EXPECT_NE(entry.find(R"(Exec="/opt/Quorvane \\$1.AppImage" %u)"), std::string::npos) << entry;

  GKeyFile* keys = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(keys, (home / ".config/mimeapps.list").c_str(), G_KEY_FILE_NONE, nullptr));
  gchar* handler = g_key_file_get_string(keys, "Default Applications", "x-scheme-handler/quorvane", nullptr);
  gchar* https = g_key_file_get_string(keys, "Default Applications", "x-scheme-handler/https", nullptr);
  gchar* added = g_key_file_get_string(keys, "Added Associations", "text/plain", nullptr);
  EXPECT_STREQ(handler, deep_link::kHandlerEntryName);
  EXPECT_STREQ(https, "browser.desktop");
  EXPECT_STREQ(added, "editor.desktop;");
  g_free(handler);
  g_free(https);
  g_free(added);
  g_key_file_free(keys);
}

// A mimeapps.list that does not read as a key file (a hand-edited line that is not "key=value") is
// never replaced by one holding only the handler: the user's other choices would be lost with it.
TEST(Register, LeavesAMimeappsListItCannotReadAsItWas) {
  Temp tmp;
  const fs::path home = tmp.path / "home";
  fs::create_directories(home / ".config");
  const std::string mine =
      "[Default Applications]\nx-scheme-handler/https=browser.desktop\nthis line is not a pair\n"
      "[Added Associations]\ntext/plain=editor.desktop;\n";
  std::ofstream(home / ".config/mimeapps.list") << mine;
  fs::create_directories(tmp.path / "empty-bin");
  auto env = env_of({{"HOME", home.string()}, {"PATH", (tmp.path / "empty-bin").string()}});
  EXPECT_NE(deep_link::register_with_desktop("/opt/Quorvane.AppImage", env), std::nullopt);
  EXPECT_EQ(read(home / ".config/mimeapps.list"), mine);
}

// With the desktop's own tools the handler is set through them, and the desktop then names it.
TEST(Register, UsesXdgMimeWhenPresent) {
  gchar* xdg_mime = g_find_program_in_path("xdg-mime");
  if (!xdg_mime) GTEST_SKIP() << "xdg-mime is not installed";
  Temp tmp;
  const fs::path home = tmp.path / "home";
  fs::create_directories(home);
  const std::string path = g_getenv("PATH");
  std::map<std::string, std::string> vars{{"HOME", home.string()},
                                          {"XDG_DATA_HOME", (home / "data").string()},
                                          {"XDG_CONFIG_HOME", (home / "config").string()},
                                          {"XDG_DATA_DIRS", (tmp.path / "none").string()},
                                          {"PATH", path}};
  EXPECT_EQ(deep_link::register_with_desktop("/opt/Quorvane.AppImage", env_of(vars)), std::nullopt);
  EXPECT_TRUE(fs::exists(home / "data/applications" / deep_link::kHandlerEntryName));

  std::vector<std::string> env_strings;
  for (auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  const char* argv[] = {xdg_mime, "query", "default", "x-scheme-handler/quorvane", nullptr};
  gchar* out = nullptr;
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), envp.data(), G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                           &out, nullptr, &status, nullptr));
  EXPECT_EQ(std::string(out ? out : ""), std::string(deep_link::kHandlerEntryName) + "\n");
  g_free(out);
  g_free(xdg_mime);
}

// A desktop tool that hangs is ended at its time limit (20 s, shortened here), and the handler is
// then set through the user's mimeapps.list.
TEST(Register, AToolThatHangsIsEndedAndTheHandlerWrittenInstead) {
  Temp tmp;
  const fs::path home = tmp.path / "home", bin = tmp.path / "bin";
  fs::create_directories(home);
  fs::create_directories(bin);
  for (const char* tool : {"xdg-mime", "update-desktop-database"}) {
    std::ofstream(bin / tool) << "#!/bin/sh\necho $$ >> " << (tmp.path / "pids").string() << "\nexec /bin/sleep 120\n";
    fs::permissions(bin / tool, fs::perms::owner_all);
  }
  auto env = env_of({{"HOME", home.string()}, {"PATH", bin.string()}});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(deep_link::register_with_desktop("/opt/Quorvane.AppImage", env), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << "the tools were waited for";
  EXPECT_NE(read(home / ".config/mimeapps.list").find("x-scheme-handler/quorvane=quorvane-handler.desktop"),
            std::string::npos);
  // Both ran, and neither is left running.
  std::ifstream pids(tmp.path / "pids");
  int count = 0;
  for (int pid; pids >> pid; ++count) EXPECT_NE(::kill(pid, 0), 0) << pid;
  EXPECT_EQ(count, 2);
}

}  // namespace

namespace {

// The entry an ordinary install puts into the applications folder.
TEST(InstalledEntry, StartsTheInstalledProgramForQuorvaneLinks) {
  GKeyFile* keys = g_key_file_new();
  GError* error = nullptr;
  ASSERT_TRUE(g_key_file_load_from_file(keys, QUORVANE_INSTALLED_ENTRY, G_KEY_FILE_NONE, &error))
      << (error ? error->message : "");
  gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
  gchar** mime = g_key_file_get_string_list(keys, "Desktop Entry", "MimeType", nullptr, nullptr);
  gchar* icon = g_key_file_get_string(keys, "Desktop Entry", "Icon", nullptr);
  ASSERT_NE(exec, nullptr);
  // Written by the same rule as the entry made at run time: quoted only where the path needs it.
  EXPECT_EQ(std::string(exec), deep_link::exec_argument(QUORVANE_INSTALLED_PROGRAM) + " %u");
  gint argc = 0;
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr)) << exec;
  ASSERT_EQ(argc, 2);
  EXPECT_EQ(std::string(argv[0]), QUORVANE_INSTALLED_PROGRAM);
  EXPECT_STREQ(argv[1], "%u");
  ASSERT_NE(mime, nullptr);
  EXPECT_STREQ(mime[0], "x-scheme-handler/quorvane");
  EXPECT_STREQ(icon, "in.quorvane.desktop");
  g_strfreev(argv);
  g_strfreev(mime);
  g_free(icon);
  g_free(exec);
  g_key_file_free(keys);
}

}  // namespace
