// Song and artwork downloads against the loopback server of the HTTP-client tests (plain and TLS with
// a test authority): server behaviour -> answer, progress events and files on disk.
#include "offline/download.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "net/child.h"
#include "net/test_ca.h"
#include "offline/cancels.h"
#include "host/host.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using offline::Failure;
using offline::Saved;
using testing_support::Child;

// Records the events that the downloads send to the page, as the page would read them.
class RecordingHost : public shell::Host {
 public:
  bool emit(std::string_view, const nlohmann::json&) override { return true; }
  // Stores the event name, a space and the payload as one string, which readers split at the first
  // space. The lock is needed because downloads can run on other threads while a test reads the
  // list.
  bool emit_ordered(std::string_view event, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(m_);
    events_.push_back(std::string(event) + " " + payload.dump());
    return false;  // a failed emit changes nothing
  }
  void focus_main() override {}
  void hide_main() override {}
  void exit(int) override {}
  std::vector<std::string> take() {
    std::lock_guard lock(m_);
    // Leaves the list empty, so the next case counts its own events and none from before.
    return std::exchange(events_, {});
  }
  // The "received" values of the events of one track.
  std::vector<std::uint64_t> received_of(const std::string& track) {
    std::vector<std::uint64_t> out;
    std::lock_guard lock(m_);
    // The events stay in the list, so a test can call this in a loop until a download has made
    // progress and still find them all afterwards.
    for (const auto& e : events_) {
      auto j = nlohmann::json::parse(e.substr(e.find(' ') + 1));
      if (j["trackId"] == track) out.push_back(j["received"]);
    }
    return out;
  }

 private:
  std::mutex m_;
  std::vector<std::string> events_;
};

// The body that the tests expect from the server: byte i is i % 251, so byte 250 is 250 and byte
// 251 is 0 again. As 251 does not divide a power of two, a block of such a size that is lost,
// repeated or out of place shifts the pattern and shows in a comparison.
std::string generated(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
  return s;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What all the tests share: a directory with the certificates, one plain and one TLS server, and
// the host that records events. It is set up once before the first test and taken down after the
// last, so tests must clear the events and use directories of their own.
struct Servers : ::testing::Environment {
  fs::path dir;
  Child plain, tls;
  int plain_port = 0, tls_port = 0;
  RecordingHost host;

  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "quorvane-dl-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    // The TLS server is started with the paths of these files, so they are made before it.
    testing_support::make_ca(dir, "trusted");
    setenv("QUORVANE_TEST_CA_FILE", (dir / "trusted-ca.pem").c_str(), 1);
    // Waits of 30 s become 9 s: short enough for the stall rows, long enough for 5 MB over TLS on a
    // busy machine.
    setenv("QUORVANE_TEST_TIME_SCALE", "0.3", 1);
    // A proxy taken from the environment could keep the requests from reaching the loopback
    // servers.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    const std::string script = std::string(QUORVANE_NET_FIXTURES) + "/server.mjs";
    plain = Child({"node", script});
    tls = Child({"node", script, "--cert", (dir / "trusted-server.pem").string(), "--key", (dir / "trusted-server.key").string()});
    // Takes the port from the first line a server prints: "port 4321" gives 4321, with 5 as the
    // length of "port ". Another line gives 0, which the assertion below turns into a failed
    // setup. Reading the line also waits until the server has got that far.
    auto port_of = [](Child& c) {
      std::string l = c.line();
      return l.rfind("port ", 0) == 0 ? std::stoi(l.substr(5)) : 0;
    };
    plain_port = port_of(plain);
    tls_port = port_of(tls);
    ASSERT_TRUE(plain_port && tls_port);
    shell::set_host(&host);
  }
  void TearDown() override {
    // The host is a member of this environment, so the global pointer is cleared before the object
    // goes away.
    shell::set_host(nullptr);
    plain = Child();
    tls = Child();
    fs::remove_all(dir);
  }
};
// Registered while globals are initialised, before the tests run. The framework owns and deletes
// the object; this pointer only lets the helpers and fixtures reach the ports, the directory and
// the host.
Servers* servers = static_cast<Servers*>(::testing::AddGlobalTestEnvironment(new Servers));

std::string plain(const std::string& path) { return "http://127.0.0.1:" + std::to_string(servers->plain_port) + path; }
std::string tls(const std::string& path) { return "https://127.0.0.1:" + std::to_string(servers->tls_port) + path; }

// A fresh local data directory per test; the offline directory inside it.
class Downloads : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is named after the running test, so files of one test do not show up in
    // another. The offline directory itself is not created here, which lets tests see whether a
    // download creates it.
    root_ = servers->dir / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    fs::create_directories(root_);
    dir_ = root_ / "data/in.quorvane.desktop/offline";
    servers->host.take();
  }
  paths::EnvLookup env() const {
    // Stands in for the real environment: XDG_DATA_HOME leads into this test's directory and other
    // names count as unset, so the user's own data is not used. The path is captured by value, so
    // the lookup does not depend on the fixture.
    return [data = (root_ / "data").string()](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "XDG_DATA_HOME") return data;
      return std::nullopt;
    };
  }
  std::variant<Saved, Failure> download(const std::string& track, const std::string& url) {
    return offline::offline_download(track, url, env());
  }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    // With an error code, a directory that does not exist gives an empty list and no exception, so
    // "no file is left" can be checked even where none was created. The names are sorted because
    // directory order is not fixed.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path root_, dir_;
};

std::string describe(const std::variant<Saved, Failure>& r) {
  if (auto* s = std::get_if<Saved>(&r)) return "saved " + s->to_json().dump();
  auto& f = std::get<Failure>(r);
  return std::string(f.code) + " " + f.message;
}

// The distance is counted from the last event. With chunks of 100000, the total 300000 is the
// first past 262144; the next event needs 562144, so it comes at 600000, and 700000 gives none.
// One chunk of 1000000 passes several marks but gives a single event.
TEST(ProgressRule, AnEventAfterEveryFurther262144Bytes) {
  struct Case {
    std::vector<std::uint64_t> chunks;
    std::vector<std::uint64_t> events;
  } cases[] = {
      {{262143}, {}},
      {{262144}, {262144}},
      {{100000, 100000, 100000, 100000, 100000, 100000, 100000}, {300000, 600000}},
      {{262143, 1, 262143, 1}, {262144, 524288}},
      {{1000000}, {1000000}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    offline::ProgressCounter counter;
    std::uint64_t received = 0;
    std::vector<std::uint64_t> events;
    for (auto n : c.chunks) {
      // The counter is given the running total, not the size of the chunk.
      received += n;
      if (counter.due(received)) events.push_back(received);
    }
    EXPECT_EQ(events, c.events);
  }
}

// The ordered JSON type keeps keys as they were added; the usual one sorts them and would put
// "bytes" before "fileName".
TEST(Records, KeysInTheirWrittenOrder) {
  EXPECT_EQ((Saved{"a.audio", 5}.to_json().dump()), R"({"fileName":"a.audio","bytes":5})");
  EXPECT_EQ((offline::Progress{"t", 1, 2}.to_json().dump()), R"({"trackId":"t","received":1,"total":2})");
}

TEST_F(Downloads, ServerBehaviourToAnswerEventsAndFiles) {
  const std::string incomplete = "corrupt The download was incomplete.";
  const std::string lost = "network Connection lost.";
  const std::string no_answer = "unavailable The song's source did not answer.";
  const std::string forbidden = "forbidden This song can't be downloaded.";
  struct Case {
    std::string path;
    std::string answer;  // "saved N", or the failure's code and message
    int events;          // how many progress events; -1: not checked
    // The total each event must carry. It is 0 where the answer has no length, and also for coded
    // bodies, since received counts decoded bytes: 600000 bytes sent as gzip still give two
    // events.
    std::uint64_t total = 0;
  } cases[] = {
      {"/bytes?n=300000", "saved 300000", 1, 300000},
      {"/bytes?n=300000&length=missing&write=100000&gapMs=30", "saved 300000", 1, 0},
      {"/bytes?n=600000&coding=gzip", "saved 600000", 2, 0},
      {"/bytes?n=600000&coding=br&length=missing", "saved 600000", 2, 0},
      {"/bytes?n=10&status=401", forbidden, 0},
      {"/bytes?n=10&status=403", forbidden, 0},
      {"/bytes?n=10&status=404", no_answer, 0},
      {"/bytes?n=10&status=500", no_answer, 0},
      {"/bytes?n=0&status=304&length=missing", no_answer, 0},
      {"/bytes?n=0", incomplete, 0},
      {"/bytes?n=0&length=missing", incomplete, 0},
      {"/bytes?n=1000&length=wrong", incomplete, 0},
      {"/bytes?n=1000&coding=gzip&length=wrong", incomplete, 0},
      // No length at all: the body ends with the connection. A coded body shows whether it came whole.
      {"/bytes?n=200000&length=none", "saved 200000", 0},
      {"/bytes?n=200000&coding=gzip&length=none", "saved 200000", 0},
      {"/bytes?n=600000&coding=br&length=none&write=50", "saved 600000", 2},
      {"/bytes?n=200000&coding=gzip&length=none&cutAfter=600", incomplete, 0},
      {"/bytes?n=600000&coding=br&length=none&cutAfter=150", incomplete, -1},
      {"/nohead", lost, 0},
      {"/bytes?n=600000&write=100000&stallAfter=300000", "network The download stalled.", 1, 600000},
      {"/chain?n=10&then=%2Fbytes%3Fn%3D10", "saved 10", 0},
      {"/chain?n=11&then=%2Fbytes%3Fn%3D10", lost, 0},
      {"/redirect?to=ftp%3A%2F%2F127.0.0.1%2Fx", lost, 0},
      {"/bytes?n=262143", "saved 262143", 0},
      {"/bytes?n=262144", "saved 262144", 1, 262144},
      // A chunk can cross two 256 KiB marks at once, so how many events a large download gives depends on
      // how its bytes arrive; each event is still checked below.
      {"/bytes?n=9000000", "saved 9000000", -1, 9000000},
  };
  for (const auto& c : cases) {
    // Drops what earlier cases sent, so the count below belongs to this address alone.
    servers->host.take();
    auto answer = download("T", plain(c.path));
    auto* saved = std::get_if<Saved>(&answer);
    std::string got = saved ? "saved " + std::to_string(saved->bytes) : describe(answer);
    EXPECT_EQ(got, c.answer) << c.path;
    auto events = servers->host.take();
    if (c.events >= 0) EXPECT_EQ(events.size(), static_cast<size_t>(c.events)) << c.path;
    for (const auto& e : events) {
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // check.
      ASSERT_EQ(e.rfind("offline://progress ", 0), 0u) << e;
      auto j = nlohmann::json::parse(e.substr(e.find(' ') + 1));
      EXPECT_EQ(j["trackId"], "T");
      EXPECT_EQ(j["total"], c.total) << c.path;
      EXPECT_GE(j["received"].get<std::uint64_t>(), 262144u);
    }
    if (saved) {
      EXPECT_EQ(saved->file_name, "T.audio");
      EXPECT_EQ(files(), std::vector<std::string>{"T.audio"}) << c.path;
      // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of body.
      EXPECT_TRUE(read_file(dir_ / "T.audio") == generated(saved->bytes)) << c.path;
      EXPECT_EQ(fs::file_size(dir_ / "T.audio"), saved->bytes);
      // Without this, a later case that fails would still find the file of this one and its empty
      // list would not match.
      fs::remove(dir_ / "T.audio");
    } else {
      EXPECT_EQ(files(), std::vector<std::string>{}) << c.path << ": no .part is left";
    }
  }
}

TEST_F(Downloads, ProgressWithChunksOfAnySize) {
  // 100,000-byte writes: chunk boundaries are the transport's, but the rule holds for each event.
  auto answer = download("W", plain("/bytes?n=1000000&write=100000&gapMs=20"));
  ASSERT_TRUE(std::holds_alternative<Saved>(answer)) << describe(answer);
  auto received = servers->host.received_of("W");
  ASSERT_FALSE(received.empty());
  // 1000000 / 262144 is 3 in whole numbers, so there can be at most three events at least 262144
  // apart.
  EXPECT_LE(received.size(), 1000000u / 262144u);
  std::uint64_t last = 0;
  for (auto r : received) {
    EXPECT_GE(r - last, 262144u);
    EXPECT_LT(r, 1000000u) << "never at the end";
    last = r;
  }
  // The server writes 100000 bytes at a time with pauses, so the first event is expected within
  // one write after the mark, below 362144.
  EXPECT_LT(received.front(), 262144u + 100000u);
}

// Text that does not parse as an address and a valid address with another scheme get different
// messages. Both are refused before the offline directory is created, which is why the directory
// must still be missing after each case.
TEST_F(Downloads, BadAddressesTouchNothing) {
  struct Case {
    std::string url, answer;
  } cases[] = {
      {"", "unavailable The song's source is not a valid address."},
      {"not a url", "unavailable The song's source is not a valid address."},
      {"/relative/path", "unavailable The song's source is not a valid address."},
      {"http://", "unavailable The song's source is not a valid address."},
      {"http://127.0.0.1:99999/x", "unavailable The song's source is not a valid address."},
      {"ftp://127.0.0.1/x", "unavailable The song's source is not a web address."},
      {"file:///etc/passwd", "unavailable The song's source is not a web address."},
      {"asset://localhost/x", "unavailable The song's source is not a web address."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(download("T", c.url)), c.answer) << c.url;
    EXPECT_FALSE(fs::exists(dir_)) << c.url;
  }
  // The scheme in capitals passes.
  EXPECT_EQ(describe(download("T", "HTTP://127.0.0.1:" + std::to_string(servers->plain_port) + "/bytes?n=5")),
            R"(saved {"fileName":"T.audio","bytes":5})");
  // https through the test authority.
  EXPECT_EQ(describe(download("T", tls("/bytes?n=7"))), R"(saved {"fileName":"T.audio","bytes":7})");
}

TEST_F(Downloads, CancelBeforeAndDuringReceiving) {
  // Before: the head never comes; the cancel ends that wait.
  auto before = std::async(std::launch::async, [&] { return download("C1", plain("/nohead")); });
  while (before.wait_for(20ms) != std::future_status::ready) offline::offline_cancel("C1");
  EXPECT_EQ(describe(before.get()), "cancelled Cancelled.");

  // During: after the first progress event; the chunk that arrives next is written, then it ends.
  auto during = std::async(std::launch::async, [&] { return download("C2", plain("/bytes?n=3000000&write=65536&gapMs=40")); });
  while (servers->host.received_of("C2").empty()) std::this_thread::sleep_for(10ms);
  offline::offline_cancel("C2");
  EXPECT_EQ(describe(during.get()), "cancelled Cancelled.");
  EXPECT_EQ(files(), std::vector<std::string>{});

  // A cancel for a track that is not downloading changes nothing later.
  offline::offline_cancel("C3");
  EXPECT_TRUE(std::holds_alternative<Saved>(download("C3", plain("/bytes?n=10"))));
}

TEST_F(Downloads, AFinalFileIsReplacedAndKeptWhenTheRenameFails) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "R.audio") << "an older, longer copy of the song";
  auto answer = download("R", plain("/bytes?n=20"));
  EXPECT_EQ(describe(answer), R"(saved {"fileName":"R.audio","bytes":20})");
  // The older text is 33 bytes long and the new body 20, so a tail left from the old file would
  // show here.
  EXPECT_EQ(read_file(dir_ / "R.audio"), generated(20));
  // A replacement goes to the disk in steps as it arrives: larger than several steps, still whole.
  answer = download("R", plain("/bytes?n=9000000"));
  EXPECT_EQ(describe(answer), R"(saved {"fileName":"R.audio","bytes":9000000})");
  EXPECT_TRUE(read_file(dir_ / "R.audio") == generated(9000000));

  // Nothing is deleted before the rename: what stands under the final name stays when it fails.
  fs::create_directories(dir_ / "K.audio");
  EXPECT_EQ(describe(download("K", plain("/bytes?n=20"))), "unavailable The download could not be saved.");
  EXPECT_TRUE(fs::is_directory(dir_ / "K.audio"));
  EXPECT_EQ(read_file(dir_ / "K.audio.part"), generated(20)) << "the complete .part stays";
}

TEST_F(Downloads, APlantedLinkInPlaceOfThePartFileIsNeverWrittenThrough) {
  fs::create_directories(dir_);
  const fs::path victim = root_ / "victim";
  std::ofstream(victim) << "keep";
  struct Case {
    std::string name;
    std::string part;
    std::function<std::string()> run;
  };
  const Case cases[] = {
      {"song", "L.audio.part", [&] { return describe(download("L", plain("/bytes?n=20"))); }},
      {"artwork", "L.art.part",
       [&] {
         auto r = offline::offline_save_artwork("L", tls("/bytes?n=20"), env());
         return std::holds_alternative<std::string>(r) ? "saved" : std::string(std::get<Failure>(r).code);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The link stands where the download puts its unfinished file, and its target exists, so an
    // ordinary open for writing would follow it and empty the victim. Each case has its own part
    // name, so the link left by the first does not affect the second.
    fs::create_symlink(victim, dir_ / c.part);
    EXPECT_NE(c.run(), "saved");
    EXPECT_EQ(read_file(victim), "keep");
  }
  EXPECT_FALSE(fs::exists(dir_ / "L.audio"));
  EXPECT_FALSE(fs::exists(dir_ / "L.art"));
}

TEST_F(Downloads, SameNameDownloadsTakeTurns) {
  // "a.b" and "a/b" share the stem "a_b": one writes at a time, and the file is one whole body.
  auto first = std::async(std::launch::async, [&] { return download("a.b", plain("/bytes?n=2000000&write=65536&gapMs=20")); });
  while (servers->host.received_of("a.b").empty()) std::this_thread::sleep_for(5ms);
  auto second = std::async(std::launch::async, [&] { return download("a/b", plain("/bytes?n=500000&write=65536&gapMs=5")); });
  // A third waits its turn and is cancelled while it waits.
  auto third = std::async(std::launch::async, [&] { return download("a?b", plain("/bytes?n=10")); });
  // Its cancel flag exists once it has started; cancel until it ends, however late that is.
  while (third.wait_for(20ms) != std::future_status::ready) offline::offline_cancel("a?b");
  EXPECT_EQ(describe(third.get()), "cancelled Cancelled.");
  // If the first is still running, the third cannot have had a turn: its cancel ended the wait
  // itself.
  EXPECT_EQ(first.wait_for(0ms), std::future_status::timeout) << "the first still runs";
  EXPECT_TRUE(std::holds_alternative<Saved>(first.get()));
  auto last = second.get();
  // The second gets its turn after the first has finished, so its 500000 bytes replace the 2000000
  // and no mixture of the two may remain.
  EXPECT_EQ(describe(last), R"(saved {"fileName":"a_b.audio","bytes":500000})");
  EXPECT_TRUE(read_file(dir_ / "a_b.audio") == generated(500000)) << "one whole body";
  EXPECT_EQ(files(), std::vector<std::string>{"a_b.audio"});
}

TEST_F(Downloads, ARemovalDuringADownloadIsNotUndoneByItsRename) {
  // Removed while the body still arrives: the download ends, and the file stays removed.
  auto running = std::async(std::launch::async, [&] { return download("D", plain("/bytes?n=1500000&write=65536&gapMs=20")); });
  while (servers->host.received_of("D").empty()) std::this_thread::sleep_for(5ms);
  // The removal starts while the body is still arriving and has to wait for the download. If it
  // ran at once, it would find no final file, and the rename at the end would then bring the song
  // back.
  auto removed = std::async(std::launch::async, [&] { return offline::offline_remove("D.audio", env()); });
  EXPECT_TRUE(std::holds_alternative<Saved>(running.get()));
  // An empty result means that the removal reported no failure.
  EXPECT_EQ(removed.get(), std::nullopt);
  EXPECT_EQ(files(), std::vector<std::string>{});

  // The ".part" name of a running download waits for it the same way.
  running = std::async(std::launch::async, [&] { return download("E", plain("/bytes?n=1500000&write=65536&gapMs=20")); });
  while (servers->host.received_of("E").empty()) std::this_thread::sleep_for(5ms);
  removed = std::async(std::launch::async, [&] { return offline::offline_remove("E.audio.part", env()); });
  EXPECT_TRUE(std::holds_alternative<Saved>(running.get()));
  EXPECT_EQ(removed.get(), std::nullopt);
  // When the removal gets its turn, the part file has already been renamed, so there is nothing
  // left under that name. That is not a failure, and the finished song stays.
  EXPECT_EQ(files(), std::vector<std::string>{"E.audio"});
}

// An empty id gives an empty stem, so the file name is just the ending.
TEST_F(Downloads, EmptyTrackIdKeepsItsDotName) {
  EXPECT_EQ(describe(download("", plain("/bytes?n=3"))), R"(saved {"fileName":".audio","bytes":3})");
  auto art = offline::offline_save_artwork("", tls("/bytes?n=3"), env());
  EXPECT_EQ(std::get<std::string>(art), ".art");
}

TEST_F(Downloads, FullDiskIsStorageFull) {
  fs::create_directories(dir_);
  // Mounting needs rights that a test run often lacks, so the test is skipped without them. The 64
  // KiB file system is far too small for 300000 bytes.
  if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  // Unmounts on every way out, including the early return of a failed assertion, so the mount is
  // gone before the shared directory is removed.
  struct Unmount {
    fs::path dir;
    ~Unmount() { umount(dir.c_str()); }
  } unmount{dir_};
  auto song = download("F", plain("/bytes?n=300000"));
  auto art = offline::offline_save_artwork("F", tls("/bytes?n=300000"), env());
  EXPECT_EQ(describe(song), "storage_full Not enough free space on this computer.");
  ASSERT_TRUE(std::holds_alternative<Failure>(art));
  EXPECT_EQ(std::get<Failure>(art).code, "storage_full");
  EXPECT_FALSE(fs::exists(dir_ / "F.audio.part"));
}

// The limit is 5242880 bytes, which is 5 * 1024 * 1024: exactly that many are stored, and one more
// is refused with or without a stated length. It counts decoded bytes, and an empty body is
// refused too. The address has to be https, and a redirect down to plain http ends as a lost
// connection.
TEST_F(Downloads, Artwork) {
  const std::string not_artwork = "corrupt Not artwork.";
  struct Case {
    std::string url, answer;
    // Left at 0 for refused answers, which skips the file checks; P.art from an accepted case can
    // still be there then.
    size_t stored = 0;
  } cases[] = {
      {tls("/bytes?n=5242880"), "P.art", 5242880},
      {tls("/bytes?n=1"), "P.art", 1},
      {tls("/bytes?n=0"), not_artwork},
      {tls("/bytes?n=0&status=204&length=missing"), not_artwork},
      {tls("/bytes?n=5242881"), not_artwork},
      {tls("/bytes?n=5242881&length=missing"), not_artwork},
      // 20 MB of decoded bytes in a small gzip answer: refused once the limit is passed.
      {tls("/bytes?n=20000000&coding=gzip"), not_artwork},
      {tls("/bytes?n=10&status=404"), "unavailable The artwork did not load."},
      {tls("/bytes?n=10&status=500"), "unavailable The artwork did not load."},
      {plain("/bytes?n=10"), "unavailable Not a web address."},
      {"ftp://127.0.0.1/x", "unavailable Not a web address."},
      {"", "unavailable Not a valid address."},
      {"no scheme", "unavailable Not a valid address."},
      {tls("/redirect?to=" + plain("/bytes%3Fn%3D10")), "network Connection lost."},
      {tls("/nohead"), "network Connection lost."},
      {tls("/bytes?n=1000&write=100&stallAfter=500"), "network Connection lost."},
      {"https://127.0.0.1:" + std::to_string(servers->plain_port) + "/bytes?n=10", "network Connection lost."},
  };
  for (const auto& c : cases) {
    auto answer = offline::offline_save_artwork("P", c.url, env());
    std::string got = std::holds_alternative<std::string>(answer)
                          ? std::get<std::string>(answer)
                          : std::string(std::get<Failure>(answer).code) + " " + std::get<Failure>(answer).message;
    EXPECT_EQ(got, c.answer) << c.url;
    if (c.stored) {
      EXPECT_TRUE(read_file(dir_ / "P.art") == generated(c.stored)) << c.url;
      EXPECT_FALSE(fs::exists(dir_ / "P.art.part"));
    }
  }
  EXPECT_TRUE(servers->host.take().empty()) << "artwork sends no events";
}

TEST_F(Downloads, ArtworkWithoutADataDirectoryIsFetchedThenRefused) {
  // The lookup reports each variable as unset, so no data directory can be worked out from it,
  // although the address itself would answer with a valid body.
  auto answer = offline::offline_save_artwork("P", tls("/bytes?n=10"), [](const char*) -> std::optional<std::string> {
    return std::nullopt;
  });
  auto* f = std::get_if<Failure>(&answer);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->message, "The app's data folder is unavailable.");
}

}  // namespace
