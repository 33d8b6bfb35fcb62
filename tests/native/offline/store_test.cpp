// The offline store: directory, failures, file names, cancel flags and the asset scope it opens.
#include "offline/store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <map>

#include "offline/cancels.h"
#include "assets/scope.h"
#include "offline/download.h"

namespace {

namespace fs = std::filesystem;

// The returned lookup captures its own copy of the map, so it stays valid after the temporary
// passed in is gone, and a test can choose its variables without touching the process environment.
// A name not in the map answers nullopt, as an unset variable would.
paths::EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Gives each test a fresh directory and an empty asset scope. The scope is reached through free
// functions and outlives a single test, so it is cleared on both sides; otherwise a directory
// allowed by one test could make another's lookup succeed.
class TempRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep parallel runs and neighbouring tests apart. A
    // leftover directory with the same name is removed first, so the tests that check what exists
    // start from nothing.
    root_ = fs::temp_directory_path() / ("offline-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    assets::scope::clear();
  }
  void TearDown() override {
    fs::remove_all(root_);
    assets::scope::clear();
  }
  fs::path root_;
};

TEST(Stem, KeepsLettersDigitsAndDashAndMapsEveryOtherCharacterToOneUnderscore) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc-XYZ-019", "abc-XYZ-019"},
      {"quorvane:track:42", "quorvane_track_42"},
      {"../../etc/passwd", "______etc_passwd"},
      {"a\\b c_d.e", "a_b_c_d_e"},
      {"\xc3\xa9\xc3\xa0", "__"},          // two accented letters
      {"\xf0\x9f\x8e\xb5x", "_x"},         // a four-byte character is one character
      {"", ""},
  };
  // Runs are not collapsed: "../../etc/passwd" starts with six characters outside the kept set, so
  // its stem starts with six underscores. An underscore in the id also comes out as one, so
  // different ids can share a stem.
  for (const auto& [id, stem] : cases) EXPECT_EQ(offline::stem_for(id), stem) << id;
  // Only the first 160 characters count.
  std::string long_a(160, 'a');
  EXPECT_EQ(offline::stem_for(long_a + "b"), long_a);
  // The ids differ only in character 161, which is cut off, so both songs get the same file name.
  EXPECT_EQ(offline::file_name_for(long_a + "x"), offline::file_name_for(long_a + "y"));
  // Bytes that do not form valid UTF-8 count as one character each: 200 lone lead bytes give 160
  // underscores.
  EXPECT_EQ(offline::stem_for(std::string(200, '\xc3') ), std::string(160, '_'));
  std::string accented;
  // These 170 characters take 340 bytes. Getting 160 underscores shows that the limit counts
  // characters; a limit of 160 bytes would leave 80.
  for (int i = 0; i < 170; ++i) accented += "\xc3\xa9";
  EXPECT_EQ(offline::stem_for(accented), std::string(160, '_'));
  EXPECT_EQ(offline::file_name_for("t1"), "t1.audio");
  EXPECT_EQ(offline::artwork_name_for("t1"), "t1.art");
  // An empty id still gets a name, but one that the validity rule in the next test rejects.
  EXPECT_EQ(offline::file_name_for(""), ".audio");
  EXPECT_EQ(offline::artwork_name_for(""), ".art");
}

TEST(FileNames, ValidityRule) {
  const std::pair<std::string, bool> cases[] = {
      {std::string(200, 'a'), true}, {std::string(201, 'a'), false}, {"", false},
      {".", false}, {"..", false}, {".part", false}, {".audio", false},
      {"a.b.c", true}, {"a..b", true}, {"-", true}, {"_", true},
      {"a/b", false}, {"a b", false}, {"\xc3\xa9", false}, {"a\\b", false}, {"a:b", false}, {"a\nb", false},
      {offline::file_name_for("x") + std::string(offline::kPartSuffix), true},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(offline::is_valid_file_name(name), valid) << name;
  // Names formed from non-empty ids are always valid, also with ".part".
  std::string long_id(300, '/');
  // The stem is cut to 160 underscores, and ".audio" and ".part" add 6 and 5 bytes: 171 in all,
  // within the limit of 200.
  EXPECT_TRUE(offline::is_valid_file_name(offline::file_name_for(long_id) + ".part"));
}

TEST(Failure, IsAnObjectWithCodeThenMessage) {
  auto f = offline::Failure::make(offline::kCancelled, "Cancelled.");
  EXPECT_EQ(f.to_json().dump(), R"({"code":"cancelled","message":"Cancelled."})");
  EXPECT_EQ(offline::write_failure(std::make_error_code(std::errc::no_space_on_device)),
            offline::Failure::make(offline::kStorageFull, "Not enough free space on this computer."));
  for (auto e : {std::errc::permission_denied, std::errc::read_only_file_system, std::errc::no_such_file_or_directory,
                 std::errc::is_a_directory}) {
    EXPECT_EQ(offline::write_failure(std::make_error_code(e)),
              offline::Failure::make(offline::kUnavailable, "The download could not be saved."));
  }
  // On Linux 28 is ENOSPC. File operations report such raw system codes, while
  // make_error_code(std::errc) gives the generic category, so the full-disk case has to be
  // recognised in both.
  EXPECT_EQ(offline::write_failure(std::error_code(28, std::system_category())).code, offline::kStorageFull);
  // An error from an unrelated category falls through to the general failure.
  EXPECT_EQ(offline::write_failure(std::make_error_code(std::future_errc::broken_promise)).code, offline::kUnavailable);
}

TEST_F(TempRoot, DirectoryIsNamedWithoutCreatingItAndFreeBytesCreatesIt) {
  auto env = env_of({{"XDG_DATA_HOME", root_.string()}});
  const fs::path dir = root_ / "in.quorvane.desktop" / "offline";
  EXPECT_EQ(std::get<std::string>(offline::offline_directory(env)), dir.string());
  // This check has to come before the free-bytes call, which creates the directory as a side
  // effect even though it answers nullopt here.
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(offline::offline_free_bytes(env), std::nullopt);
  EXPECT_TRUE(fs::is_directory(dir));
  // HOME serves when XDG_DATA_HOME is not absolute.
  auto home_env = env_of({{"XDG_DATA_HOME", "relative"}, {"HOME", root_.string()}});
  EXPECT_EQ(std::get<std::string>(offline::offline_directory(home_env)),
            (root_ / ".local/share/in.quorvane.desktop/offline").string());
  // Without either: the failure, and free bytes still answers nothing.
  auto none = env_of({});
  EXPECT_EQ(std::get<offline::Failure>(offline::offline_directory(none)),
            offline::Failure::make(offline::kUnavailable, "The app's data folder is unavailable."));
  EXPECT_EQ(offline::offline_free_bytes(none), std::nullopt);
  // A path that is not valid UTF-8 is answered with replacement characters.
  auto odd = env_of({{"XDG_DATA_HOME", root_.string() + "/\xff"}});
  // The single byte 0xff becomes U+FFFD, which is the three bytes ef bf bd in UTF-8, so the answer
  // can be carried as text but no longer spells the real path.
  EXPECT_EQ(std::get<std::string>(offline::offline_directory(odd)),
            root_.string() + "/\xef\xbf\xbd/in.quorvane.desktop/offline");
}

TEST_F(TempRoot, AllowAssetAccessOpensTheDirectoryUnderBothSpellings) {
  fs::create_directories(root_ / "real");
  fs::create_symlink(root_ / "real", root_ / "link");
  auto env = env_of({{"XDG_DATA_HOME", (root_ / "link").string()}});
  offline::allow_asset_access(env);
  const fs::path via_link = root_ / "link/in.quorvane.desktop/offline";
  const fs::path real = root_ / "real/in.quorvane.desktop/offline";
  // The directory was asked for through the link, so it comes into being under the link's target.
  ASSERT_TRUE(fs::is_directory(real));
  std::ofstream(real / "a.audio") << "x";
  fs::create_directories(real / "sub");
  std::ofstream(real / "sub/b.audio") << "x";
  EXPECT_TRUE(assets::scope::locate((via_link / "a.audio").string()).has_value());
  EXPECT_TRUE(assets::scope::locate((real / "a.audio").string()).has_value());
  // Access covers files directly in the directory, not those in its subdirectories.
  EXPECT_FALSE(assets::scope::locate((real / "sub/b.audio").string()).has_value());
  // The path leads to an existing, permitted file, and "sub" exists so that it resolves on disk.
  // The refusal therefore comes from the spelling with "..", not from a missing file.
  EXPECT_FALSE(assets::scope::locate((real / "sub/../a.audio").string()).has_value());
}

TEST_F(TempRoot, OpeningTheScopeLeavesTheEnvironmentUntilTheStartExportsIt) {
  // The set-up step runs beside the toolkit's threads: adding to the scope must not write the
  // environment; only the start, on its one thread, hands the scope to helper processes.
  unsetenv(assets::scope::kEnvironment);
  // The variable may be inherited from the shell that started the tests, so it is removed first;
  // otherwise the null check below would prove nothing.
  fs::create_directories(root_ / "real");
  fs::create_symlink(root_ / "real", root_ / "link");
  offline::allow_asset_access(env_of({{"XDG_DATA_HOME", (root_ / "link").string()}}));
  assets::scope::allow_directory(root_ / "extra");
  EXPECT_EQ(std::getenv(assets::scope::kEnvironment), nullptr);

  assets::scope::export_to_environment();
  const char* exported = std::getenv(assets::scope::kEnvironment);
  ASSERT_NE(exported, nullptr);
  // One directory per line, each ended by a newline, in the order added: the configured spelling,
  // its resolved form, then the extra one. The root is made canonical for the second because the
  // temporary directory may itself lie behind a link. "extra" is exported although it was never
  // created.
  EXPECT_EQ(std::string(exported), (root_ / "link/in.quorvane.desktop/offline").string() + "\n" +
                                       (fs::canonical(root_) / "real/in.quorvane.desktop/offline").string() + "\n" +
                                       (root_ / "extra").string() + "\n");
  unsetenv(assets::scope::kEnvironment);
}

TEST_F(TempRoot, AllowAssetAccessDoesNothingWithoutADataDirectory) {
  offline::allow_asset_access(env_of({}));
  std::ofstream(root_ / "a.audio") << "x";
  EXPECT_FALSE(assets::scope::locate((root_ / "a.audio").string()).has_value());
}

TEST(Cancels, SetTheFlagOfTheLatestDownloadOfATrack) {
  offline::offline_cancel("nothing-runs");  // no entry: nothing happens
  auto first = offline::register_download("t");
  // A second registration for the same track takes over the entry, so the cancel below reaches
  // this flag and leaves the first one false.
  auto second = offline::register_download("t");
  offline::offline_cancel("t");
  EXPECT_FALSE(first->load());
  EXPECT_TRUE(second->load());
  // The flag is passed along with the track to say which download is ending; the entry goes only
  // if it still holds that flag.
  offline::unregister_download("t", second);
  auto third = offline::register_download("t");
  // A new registration starts with a fresh flag, so the earlier cancel does not carry over to it.
  EXPECT_FALSE(third->load());
  // An older download that ends leaves the newer one's flag in place.
  offline::unregister_download("t", first);
  offline::offline_cancel("t");
  EXPECT_TRUE(third->load());
  offline::unregister_download("t", third);
  auto fourth = offline::register_download("t");
  offline::unregister_download("t", fourth);
  offline::offline_cancel("t");
  EXPECT_FALSE(fourth->load());
}

}  // namespace

namespace {

// Listing, verification and removal over one fixture directory.
TEST_F(TempRoot, ListVerifyAndRemoveStoredFiles) {
  auto env = env_of({{"XDG_DATA_HOME", (root_ / "data").string()}});
  const fs::path dir = root_ / "data/in.quorvane.desktop/offline";

  // No directory yet: nothing listed, nothing verified, removal is a no-op, and nothing is created.
  EXPECT_TRUE(offline::offline_files(env).empty());
  EXPECT_FALSE(offline::offline_verify("a.audio", 0, env));
  EXPECT_EQ(offline::offline_remove("a.audio", env), std::nullopt);
  EXPECT_FALSE(fs::exists(dir));

  fs::create_directories(dir / "sub");
  std::ofstream(dir / "a.audio") << "12345";
  std::ofstream(dir / "empty.art");
  std::ofstream(dir / ".audio") << "x";
  std::ofstream(dir / "b.audio.part") << "partial";
  std::ofstream(root_ / "outside") << "12345";
  fs::create_symlink(dir / "a.audio", dir / "link.audio");
  fs::create_symlink(root_ / "outside", dir / "away.audio");
  fs::create_symlink(dir / "missing", dir / "dangling.audio");
  // One byte over the limit for valid names, yet short enough for the file system to store, so the
  // file can be listed but not verified or removed.
  const std::string long_name = std::string(197, 'x') + ".art";  // 201 bytes
  std::ofstream(dir / long_name) << "x";
  const std::string not_utf8 = "bad\xff\xfe.audio";
  std::ofstream(dir / not_utf8) << "x";

  auto listed = offline::offline_files(env);
  // Directory iteration has no defined order, so both lists are sorted before they are compared.
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected = {".audio", "a.audio", "away.audio", "b.audio.part", "dangling.audio",
                                       "empty.art", "link.audio", "sub", long_name};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected) << "everything but the name that is not UTF-8";

  struct Verify {
    std::string name;
    std::uint64_t bytes;
    bool expected;
  } verify[] = {
      {"a.audio", 5, true},       {"a.audio", 4, false},     {"a.audio", 6, false},
      {"empty.art", 0, true},     {"sub", 0, false},         {"link.audio", 5, true},
      {"away.audio", 5, true},    {"dangling.audio", 0, false}, {".audio", 1, false},
      {long_name, 1, false},      {"missing.audio", 0, false}, {"../outside", 5, false},
      {"", 0, false},             {"b.audio.part", 7, true},
  };
  // The size must match exactly, and zero is a valid size for an empty file. Links are followed,
  // even to a file outside the directory. ".audio", the long name and "../outside" are given their
  // true sizes, so it is their names that fail them.
  for (const auto& v : verify) EXPECT_EQ(offline::offline_verify(v.name, v.bytes, env), v.expected) << v.name;

  const auto not_song = offline::Failure::make(offline::kUnavailable, "Not a downloaded song.");
  const auto not_deleted = offline::Failure::make(offline::kUnavailable, "The file could not be deleted.");
  struct Remove {
    std::string name;
    std::optional<offline::Failure> answer;
  } removals[] = {
      {".audio", not_song},      {long_name, not_song},   {"../outside", not_song}, {"", not_song},
      {"sub", not_deleted},      {"link.audio", std::nullopt}, {"a.audio", std::nullopt},
      {"a.audio", std::nullopt}, {"never.audio", std::nullopt},
  };
  // The order of the table matters: "a.audio" is listed twice, and the second removal finds no
  // file and still succeeds, as does a name that was never stored. "sub" is empty, so
  // std::filesystem::remove could delete it; the failure shows that directories are refused.
  for (const auto& r : removals) EXPECT_EQ(offline::offline_remove(r.name, env), r.answer) << r.name;
  EXPECT_TRUE(fs::is_directory(dir / "sub"));
  EXPECT_TRUE(fs::exists(dir / ".audio"));
  EXPECT_TRUE(fs::exists(root_ / "outside"));
  EXPECT_FALSE(fs::exists(dir / "a.audio"));

  // Without a data directory: empty, false, and the unavailable folder's failure.
  auto none = env_of({});
  EXPECT_TRUE(offline::offline_files(none).empty());
  EXPECT_FALSE(offline::offline_verify("a.audio", 5, none));
  EXPECT_EQ(offline::offline_remove("a.audio", none)->message, "The app's data folder is unavailable.");
}

}  // namespace
