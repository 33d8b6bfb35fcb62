// "quorvane://" links and the running program: registration with the desktop under an AppImage.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "e2e_support/e2e.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

template <class F>
bool eventually(F condition, std::chrono::milliseconds timeout = 10s) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

TEST(DeepLinks, UnderAnAppImageTheSchemeIsRegisteredForTheImage) {
  e2e::TempDir images;
  const auto image = images.path() / "My Apps $HOME" / "Quorvane \"1.15\".AppImage";
  e2e::AppOptions options;
  options.env = {{"APPIMAGE", image.string()}};
  e2e::App app(options);
  const auto entry = app.home() / ".local/share/applications/quorvane-handler.desktop";
  ASSERT_TRUE(eventually([&] { return !e2e::read_lines(entry).empty(); }));
  const auto lines = e2e::read_lines(entry);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      R"(Exec=")" + images.path().string() + R"(/My Apps \\$HOME/Quorvane \\"1.15\\".AppImage" %u)"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "MimeType=x-scheme-handler/quorvane;"), lines.end());

  // The desktop now names it as the handler of the scheme.
  std::string command = "env HOME='" + app.home().string() + "' XDG_DATA_HOME='" +
                        app.environment().at("XDG_DATA_HOME") + "' XDG_CONFIG_HOME='" +
                        app.environment().at("XDG_CONFIG_HOME") + "' xdg-mime query default x-scheme-handler/quorvane";
  std::string out;
  ASSERT_TRUE(eventually([&] {
    out.clear();
    if (FILE* p = popen(command.c_str(), "r")) {
      char buf[256];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    return out == "quorvane-handler.desktop\n";
  })) << out;
}

TEST(DeepLinks, WithoutAnAppImageNothingIsRegistered) {
  e2e::App app;
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(std::filesystem::exists(app.home() / ".local/share/applications/quorvane-handler.desktop"));
  EXPECT_FALSE(std::filesystem::exists(app.home() / ".config/mimeapps.list"));
}

}  // namespace
