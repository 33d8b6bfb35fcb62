/*
 * Starts the real program and a Node service as child processes and drives them from a test. Both
 * use one loopback origin, whose port is picked once per process. App builds a temporary home and
 * environment, starts the program, connects to its Unix socket and may wait for the page; eval
 * then sends one line of JavaScript and reads back one line of JSON, and value and wait_until
 * build on it. FakeService learns its addresses from the child's output and is then reached
 * through http. A child can be reaped just once, so App remembers the exit status it collected.
 */
#include "e2e_support/e2e.h"

#include "loopback_port.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Splits at the first '=', so a value may hold more of them: "A=b=c" gives A the value "b=c". An
// entry without '=' is dropped.
std::map<std::string, std::string> current_env() {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  return env;
}

// Returns the child's pid, or -1 when fork fails. `env` replaces the inherited environment as a
// whole, and argv[0] must be a path because execve does not search PATH.
int spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, int stdout_fd = -1) {
  std::vector<std::string> env_strings;
  for (auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  pid_t pid = fork();
  if (pid == 0) {
    if (stdout_fd >= 0) dup2(stdout_fd, STDOUT_FILENO);
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (auto& s : env_strings) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    execve(a[0], a.data(), e.data());
    // Reached when execve fails. _exit leaves the exit handlers and unflushed output copied from
    // the test process alone; 127 is the shell's status for a command that cannot be run.
    _exit(127);
  }
  return pid;
}

// Polls every 20 ms and reaps the child once it ends. A normal exit gives its code, a signal gives
// 128 plus its number: SIGKILL (9) becomes 137. Nothing means a time-out or a waitpid error, such
// as a pid already reaped.
std::optional<int> wait_pid(int pid, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    int r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return std::nullopt;
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

void write_file(const fs::path& p, const std::string& content, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  fs::create_directories(p.parent_path());
  // The temporary stream is flushed and closed at the end of this statement, so the content is
  // written before the permissions change. Existing content is replaced.
  std::ofstream(p) << content;
  fs::permissions(p, perms);
}

// libcurl's body callback, called once per piece received. Returning a count other than the bytes
// given would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}
// libcurl passes one header line per call. "Content-Type: text/html\r\n" is stored as
// "content-type" with "text/html"; the status line has no colon and is skipped. A repeated header
// keeps its last value.
size_t collect_header(char* data, size_t size, size_t n, void* out) {
  std::string line(data, size * n);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon), value = line.substr(colon + 1);
    // tolower is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char first.
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
  }
  return size * n;
}

}  // namespace

fs::path source_dir() { return QUORVANE_SOURCE_DIR; }

std::string service_port() {
  // Chosen once per test process, so a fake service stopped and started again in one test comes back
  // on the same origin.
  static const std::string port = [] {
    const int chosen = test_ports::free_loopback_port();
    if (chosen == 0) ADD_FAILURE() << "no free loopback port";
    return std::to_string(chosen);
  }();
  return port;
}

std::string service_origin() { return "http://127.0.0.1:" + service_port(); }

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  // One last try after the deadline, for a condition that came true during the final sleep; with a
  // zero time-out it is also the one try made.
  return condition();
}

// Runs the line through the shell and ignores its exit status, so callers judge by the text: a
// command that prints nothing and one that cannot start both give "".
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TempDir::TempDir() {
  // mkdtemp overwrites the six X's in place, so it needs a writable string of its own, and creates
  // the folder for this user alone.
  std::string tmpl = (fs::temp_directory_path() / "quorvane-e2e-XXXXXX").string();
  path_ = mkdtemp(tmpl.data());
}
TempDir::~TempDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// The script body without its "#!" line, which App adds. The URL is an argument of printf and not
// its format, so "%20" in it is logged unchanged. The log path stands in single quotes and must
// not contain one.
std::string recording_browser(const fs::path& log_file) {
  return "printf '%s\\n' \"$1\" >> '" + log_file.string() + "'\n";
}

Keyring::Keyring(bool locked) {
  const auto d = dir_.path().string();
  // The daemon reads the password from standard input. The assignments stand before its name, so
  // they apply to it alone and its files stay in the temporary folder; the runtime folder is made
  // private to the user first.
  std::string cmd = "mkdir -p " + d + "/data " + d + "/run && chmod 700 " + d + "/run && printf keyring-pw | HOME=" + d +
                    " XDG_DATA_HOME=" + d + "/data XDG_RUNTIME_DIR=" + d +
                    "/run gnome-keyring-daemon --unlock --components=secrets >/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  if (locked) {
    // The bus starts gcr's prompter on demand; let it show on this session's X server (elsewhere it
    // cannot start, and a prompt that cannot be shown is dismissed at once).
    EXPECT_EQ(std::system("dbus-update-activation-environment DISPLAY GDK_BACKEND >/dev/null 2>&1"), 0);
    EXPECT_EQ(std::system("gdbus call --session --dest org.freedesktop.secrets --object-path "
                          "/org/freedesktop/secrets --method org.freedesktop.Secret.Service.Lock "
                          "\"['/org/freedesktop/secrets/collection/login']\" >/dev/null"),
              0);
  }
}

void write_wav(const fs::path& file, int seconds, double tone_hz) {
  // Two bytes per sample: 2 seconds give 16000 samples and 32000 data bytes.
  const std::uint32_t rate = 8000, samples = rate * static_cast<std::uint32_t>(seconds), data = samples * 2;
  std::string wav = "RIFF";
  // WAV numbers are little-endian; shifting out the low byte first gives that order on any host.
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) wav += static_cast<char>(v >> (8 * i)); };
  auto u16 = [&](std::uint16_t v) { for (int i = 0; i < 2; ++i) wav += static_cast<char>(v >> (8 * i)); };
  // The RIFF size counts what follows it: 36 more header bytes and the data, so 32036 for 2
  // seconds and a file of 32044 bytes.
  u32(36 + data);
  wav += "WAVEfmt ";
  // The format chunk: 16 bytes long, PCM, one channel, the sample rate, bytes per second (16000),
  // bytes per sample frame (2) and bits per sample.
  u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
  wav += "data";
  u32(data);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double v = tone_hz > 0 ? 8000 * std::sin(2 * M_PI * tone_hz * i / rate) : 0;
    // Goes through the signed type first: converting a negative double straight to an unsigned one
    // is undefined, while -1 as int16 becomes 0xFFFF as wanted.
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
  }
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << wav;
}

// The expression is a promise, which eval awaits. The handlers are set before `src` starts the
// load. `name` is pasted in as it is and must be a valid identifier; the path is quoted and
// escaped by the JSON dump.
std::string load_media_js(const std::string& name, const fs::path& file) {
  return "new Promise(r => { const a = new Audio(); window." + name + " = a; a.crossOrigin = 'anonymous'; "
         "a.preload = 'auto'; a.onloadedmetadata = () => r(a.duration); a.onerror = () => r('error'); "
         "a.src = __SHELL_INTERNALS__.convertFileSrc(" + nlohmann::json(file.string()).dump() + "); })";
}

std::string window_of(int pid) {
  for (int i = 0; i < 100; ++i) {
    std::string id = output_of("xdotool search --onlyvisible --pid " + std::to_string(pid));
    // output_of has removed the trailing newline, so one left inside means several ids. That
    // counts as not ready, and the search goes on, up to 100 tries 100 ms apart.
    if (!id.empty() && id.find('\n') == std::string::npos) return id;
    std::this_thread::sleep_for(100ms);
  }
  return {};
}

bool mapped(const std::string& window) {
  return output_of("xwininfo -id " + window).find("Map State: IsViewable") != std::string::npos;
}

std::vector<std::string> read_lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// --- App ----------------------------------------------------------------------------------------

App::App(AppOptions options) {
  env_ = current_env();
  const fs::path h = home_.path();
  env_["HOME"] = h.string();
  env_["XDG_DATA_HOME"] = (h / ".local/share").string();
  env_["XDG_CONFIG_HOME"] = (h / ".config").string();
  env_["XDG_CACHE_HOME"] = (h / ".cache").string();
  env_["XDG_STATE_HOME"] = (h / ".local/state").string();
  socket_ = h / "control.sock";
  env_["QUORVANE_TEST_CONTROL"] = socket_.string();
  env_["QUORVANE_TEST_SERVICE_ORIGIN"] = service_origin();
  env_.erase("APPIMAGE");
  // Applied last, so a test can override what is set above or bring back APPIMAGE. The files
  // written below still go under the temporary home.
  for (auto& [k, v] : options.env) env_[k] = v;
  fs::create_directories(h / ".local/share/applications");
  fs::create_directories(h / ".config");

  // Three files make the fake browser the default: the script itself, a desktop entry that runs it
  // with the URL as its argument, and the list naming that entry for http, https and HTML.
  if (!options.browser_script.empty()) {
    const fs::path script = h / "fake-browser.sh";
    write_file(script, "#!/bin/sh\n" + options.browser_script, fs::perms::owner_all);
    write_file(h / ".local/share/applications/fake-browser.desktop",
               "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" + script.string() +
                   " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\nNoDisplay=true\n");
    write_file(h / ".config/mimeapps.list",
               "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
               "x-scheme-handler/https=fake-browser.desktop\ntext/html=fake-browser.desktop\n");
  }

  // Before the program starts, so that the key pressed for it reaches no window of the program.
  static const bool keyboard = keyboard_ready();
  if (!keyboard) ADD_FAILURE() << "the session's keyboard is not ready: no display, or no answer from the window manager";

  std::vector<std::string> argv{QUORVANE_APP_PATH};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  pid_ = spawn(argv, env_);
  // connect checks through running() that the child is alive, so pid_ must be set before it. After
  // a failure the object stays usable, and eval answers "not connected".
  if (!connect(30s)) {
    ADD_FAILURE() << "the app did not open its control socket";
    return;
  }
  // readyState alone is not enough, since an initial blank document can already be complete; the
  // protocol shows that the program's own page is there.
  if (options.wait_for_page &&
      !wait_until("location.protocol === 'shell:' && document.readyState === 'complete'", 30s)) {
    ADD_FAILURE() << "the main document did not load";
  }
}

App::~App() { stop(); }

// Retries every 50 ms, as the socket appears some time after the start, and gives up at once when
// the process has ended.
bool App::connect(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (!running()) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must fit sun_path with its terminator (108 bytes on Linux). The zeroed struct
    // supplies the terminator.
    std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      fd_ = fd;
      return true;
    }
    close(fd);
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

nlohmann::json App::eval(const std::string& expr, std::chrono::milliseconds timeout) {
  if (fd_ < 0) return {{"ok", false}, {"error", "not connected"}};
  std::string line = expr;
  // A newline ends a request, so those inside the expression become spaces. A // comment would
  // therefore swallow the rest of it.
  for (char& c : line) if (c == '\n') c = ' ';
  line += '\n';
  // MSG_NOSIGNAL turns a write to a closed socket into an error; otherwise SIGPIPE could end the
  // test process.
  if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    return {{"ok", false}, {"error", "control socket closed"}};
  }
  auto deadline = Clock::now() + timeout;
  for (;;) {
    // One read may bring part of an answer or more than one line. buffer_ collects the pieces, and
    // what follows the first newline stays for the next call.
    auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string answer = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      auto j = nlohmann::json::parse(answer, nullptr, false);
      if (j.is_discarded()) return {{"ok", false}, {"error", "bad answer: " + answer}};
      return j;
    }
    if (Clock::now() > deadline) {
      // The answer may still come; drop this connection so later answers cannot be mistaken.
      close(fd_);
      fd_ = -1;
      buffer_.clear();
      // Can add up to 5 s to the caller's time-out. If it fails, fd_ stays -1 and later calls
      // report "not connected".
      connect(5s);
      return {{"ok", false}, {"error", "timed out"}};
    }
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd_, &set);
    // Waits at most 50 ms at a time so the deadline above is checked regularly.
    timeval tv{0, 50000};
    if (select(fd_ + 1, &set, nullptr, nullptr, &tv) > 0) {
      char buf[65536];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return {{"ok", false}, {"error", "control socket closed"}};
      buffer_.append(buf, n);
    }
  }
}

nlohmann::json App::value(const std::string& expr, std::chrono::milliseconds timeout) {
  auto answer = eval(expr, timeout);
  // EXPECT records the failure without ending the test, so the caller goes on with a null value
  // when the answer has none.
  EXPECT_EQ(answer.value("ok", false), true) << expr << " -> " << answer.dump();
  return answer.contains("value") ? answer["value"] : nlohmann::json();
}

bool App::wait_until(const std::string& expr, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // Evaluation errors count as not yet true, since the page may still be loading. The !! applies
    // to the expression itself, so a promise is truthy at once, before it settles. A single try
    // may take 5 s and overrun the time-out.
    auto answer = eval("!!(" + expr + ")", 5s);
    if (answer.value("ok", false) && answer["value"] == true) return true;
    if (!running()) return false;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

int App::launch_again(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
  std::vector<std::string> argv{QUORVANE_APP_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  auto env = env_;
  // Without this the second process would be given the control socket path of the first.
  env.erase("QUORVANE_TEST_CONTROL");
  int pid = spawn(argv, env);
  auto status = wait_pid(pid, timeout);
  if (!status) {
    // SIGKILL cannot be caught or ignored, so the blocking wait that follows reaps the child. The
    // -1 cannot be mistaken for an exit status, as those are not negative.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return *status;
}

std::optional<int> App::wait_exit(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  if (pid_ < 0) return std::nullopt;
  status_ = wait_pid(pid_, timeout);
  return status_;
}

// Also reaps the child when it has just ended and keeps its status in status_, where wait_exit
// finds it.
bool App::running() {
  if (pid_ < 0 || status_) return false;
  int status = 0;
  int r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

// Can be called again, as the destructor does: once the status is known running() is false and no
// signal goes to a pid that may have been reused.
void App::stop() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (running()) {
    kill(pid_, SIGTERM);
    if (!wait_exit(5s)) {
      kill(pid_, SIGKILL);
      wait_exit(5s);
    }
  }
}

// Matches the XDG_DATA_HOME set by the constructor; an override in the options does not move this
// path.
fs::path App::data_dir() const { return home_.path() / ".local/share/in.quorvane.desktop"; }

// --- FakeService --------------------------------------------------------------------------------

FakeService::FakeService(std::vector<std::string> extra_args) {
  int pipefd[2];
  if (pipe(pipefd) != 0) {
    ADD_FAILURE() << "pipe";
    return;
  }
  const fs::path root = source_dir();
  std::vector<std::string> argv{"/usr/bin/env", "node", "--import", "tsx",
                                (root / "tests/fake-service/src/main.ts").string(), "--port", service_port()};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  auto env = current_env();
  env["NODE_PATH"] = (root / "tests/node_modules").string();
  // tsx is resolved from the tests folder's own node_modules.
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir((root / "tests").c_str()) != 0) _exit(127);
    dup2(pipefd[1], STDOUT_FILENO);
    close(pipefd[0]);
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execvp(a[0], a.data());
    _exit(127);
  }
  pid_ = pid;
  // The parent must give up its copy of the write end, or reads would not see the end of output
  // when the service exits.
  close(pipefd[1]);
  // Read its first lines until it names both origins, never past the deadline: a service that hangs
  // before printing must not hold the test forever.
  const int fd = pipefd[0];
  std::string pending;
  auto deadline = Clock::now() + 60s;
  bool exited = false;
  while (origin_.empty() || control_.empty()) {
    // The time left is worked out anew each round, so interrupted polls and partial output do not
    // extend the 60 s.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      exited = true;
      break;
    }
    pending.append(buf, static_cast<size_t>(n));
    // A read can end in the middle of a line or hold several. Whole lines are taken out and the
    // remainder waits in `pending`.
    for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
      std::string l = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (l.rfind("listening ", 0) == 0) origin_ = l.substr(10);
      if (l.rfind("control ", 0) == 0) control_ = l.substr(8);
    }
  }
  // Keep draining its output so the service never blocks on a full pipe.
  std::thread([fd] {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
    }
    // The detached thread owns the descriptor from here on and closes it when the output ends.
    close(fd);
  }).detach();
  if (origin_.empty() || control_.empty()) {
    ADD_FAILURE() << (exited ? "the fake service stopped before it listened (its reason is above)"
                             : "the fake service did not start within 60 s");
    stop();
    return;
  }
}

FakeService::~FakeService() { stop(); }

void FakeService::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    if (!wait_pid(pid_, 5s)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    // Makes a second stop, such as the destructor's, do nothing.
    pid_ = -1;
  }
}

// Gives null for an answer that is not JSON, an empty one included. The HTTP status is not looked
// at.
nlohmann::json FakeService::control_post(const std::string& path, const nlohmann::json& body) {
  auto a = http("POST", control_ + path, body.dump(), {"content-type: application/json"});
  auto j = nlohmann::json::parse(a.body, nullptr, false);
  return j.is_discarded() ? nlohmann::json() : j;
}

nlohmann::json FakeService::control_get(const std::string& path) {
  auto a = http("GET", control_ + path);
  auto j = nlohmann::json::parse(a.body, nullptr, false);
  return j.is_discarded() ? nlohmann::json() : j;
}

HttpAnswer http(const std::string& method, const std::string& url, const std::string& body,
                const std::vector<std::string>& headers) {
  HttpAnswer a;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  // Turns off any proxy set in the environment, which could otherwise be asked for the loopback
  // address.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
  // A POST sets its fields even when the body is empty, so that it goes out with a length of 0.
  // The explicit size also lets a body contain zero bytes.
  if (!body.empty() || method == "POST") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  curl_slist* list = nullptr;
  for (auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &a.headers);
  // The status stays 0 when the transfer fails, which tells it apart from an HTTP error. The
  // header list and the body must live until this call returns, because libcurl does not copy
  // them.
  if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(c);
  return a;
}

}  // namespace e2e
