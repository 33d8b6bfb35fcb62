#pragma once
// End-to-end test support. Test executables labelled e2e run inside tests/e2e/session.sh (a private
// session bus, Xvfb and openbox), one session per test case.
//
//   e2e::App app;                       // temp HOME/XDG dirs, the real executable, control socket
//   app.eval("1 + 1")                   // {"ok":true,"value":2}
//   app.value("document.title")         // the value, failing the test on an error
//   app.wait_until("window.ready === true");
//   app.launch_again({"quorvane://track/abc"});  // a second launch with the same environment
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A temporary folder removed when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct AppOptions {
  std::vector<std::string> args;               // start arguments
  std::map<std::string, std::string> env;      // extra environment (overrides)
  bool wait_for_page = true;                   // wait until the main document has loaded
  // When set, a fake default web browser for http and https is installed first: a .desktop handler
  // whose command is this shell script, receiving the URL as $1 (see recording_browser).
  std::string browser_script;
};

// A browser script that appends each URL it is given to `log_file`.
std::string recording_browser(const std::filesystem::path& log_file);

class App {
 public:
  explicit App(AppOptions options = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Evaluates a JavaScript expression in the main web view (promises are awaited).
  nlohmann::json eval(const std::string& expr, std::chrono::milliseconds timeout = 20s);
  // The expression's value; the test fails when the evaluation fails.
  nlohmann::json value(const std::string& expr, std::chrono::milliseconds timeout = 20s);
  // Polls until the expression is truthy; false on time-out.
  bool wait_until(const std::string& expr, std::chrono::milliseconds timeout = 20s);

  // Runs the program again with the same environment and the given arguments; returns its exit status.
  int launch_again(const std::vector<std::string>& args, std::chrono::milliseconds timeout = 20s);

  // Waits for the process to end; its exit status, or nothing on time-out.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  bool running();
  void stop();  // SIGTERM, then SIGKILL

  int pid() const { return pid_; }
  const fs::path& home() const { return home_.path(); }
  fs::path data_dir() const;  // the application's per-user local data directory
  const std::map<std::string, std::string>& environment() const { return env_; }

 private:
  bool connect(std::chrono::milliseconds timeout);

  TempDir home_;
  std::map<std::string, std::string> env_;
  fs::path socket_;
  int pid_ = -1;
  int fd_ = -1;
  std::optional<int> status_;
  std::string buffer_;
};

// An unlocked Secret Service (gnome-keyring) on this session's bus, as a desktop login has one; or,
// locked, one whose default collection asks to be unlocked through a prompt (gcr's, shown on this
// session's X server) that nobody answers.
class Keyring {
 public:
  explicit Keyring(bool locked = false);

 private:
  TempDir dir_;
};

// The service origin of this test process: loopback on a port that was free when first asked for.
// Every App is started with it (QUORVANE_TEST_SERVICE_ORIGIN) and the fake service listens there,
// so tests never depend on a fixed port and can run beside `make run` or another checkout.
std::string service_port();
std::string service_origin();

// The fake service on the test process's service origin, with its control server.
class FakeService {
 public:
  explicit FakeService(std::vector<std::string> extra_args = {});
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  const std::string& origin() const { return origin_; }
  const std::string& control() const { return control_; }
  // POSTs JSON to the control server; returns the parsed answer (null when empty).
  nlohmann::json control_post(const std::string& path, const nlohmann::json& body = nlohmann::json::object());
  nlohmann::json control_get(const std::string& path);
  void stop();

 private:
  int pid_ = -1;
  std::string origin_, control_;
};

// A plain HTTP request from the test process (for the fake service and its control server).
struct HttpAnswer {
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
};
HttpAnswer http(const std::string& method, const std::string& url, const std::string& body = {},
                const std::vector<std::string>& headers = {});

// Polls a condition of the test's own until it holds; false on time-out.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);

// Standard output of a fixed command line of the test's own (trailing blanks and newlines removed).
std::string output_of(const std::string& command);

// Lines of a file (empty when it does not exist).
std::vector<std::string> read_lines(const fs::path& file);

fs::path source_dir();

// A WAV file of `seconds` at 8 kHz, mono, 16-bit: a sine of `tone_hz` at about a quarter of full scale,
// or silence when `tone_hz` is 0.
void write_wav(const fs::path& file, int seconds, double tone_hz = 440);

// JavaScript: loads `file` (through the shell's asset address) into a new audio element kept as
// window[name], made as the player makes them (crossOrigin "anonymous"); its duration, or "error".
std::string load_media_js(const std::string& name, const fs::path& file);

// Readies the session's keyboard for keys pressed through xdotool: its first key goes to no program, and
// the window manager has taken its key bindings again after it (keyboard.cpp). App does it once per
// process, before the program starts. False without a display or when the window manager did not answer.
bool keyboard_ready();

// The program's one visible top-level window (its X id as xdotool prints it), or "" when none shows
// within 10 s.
std::string window_of(int pid);
// Whether the X window is mapped and viewable.
bool mapped(const std::string& window);

}  // namespace e2e
