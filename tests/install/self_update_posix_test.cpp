// The launcher's update of itself. The replacement and restart run in a
// stand-in launcher (tests/self_update_helper) copied to a temporary folder;
// the decisions that must not replace anything run in this process.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "child_process.hpp"
#include "files/file_reader.hpp"
#include "install/process.hpp"
#include "install/self_update.hpp"
#include "patch/src/remote_layout.hpp"
#include "patch/src/signature/utc_time.hpp"
#include "seeded_bytes.hpp"
#include "site_signature.hpp"
#include "tree_state.hpp"
#include "update_run_fixture.hpp"
#include "written_file.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::seeded_bytes;
using testing::SiteFiles;
using testing::to_bytes;

const fs::path OLD_LAUNCHER = QUELLAN_BINARY_DIR "/tests/self_update_helper_old";
const fs::path NEW_LAUNCHER = QUELLAN_BINARY_DIR "/tests/self_update_helper_new";

const SiteFiles GAME = {
    {"bin/game", {seeded_bytes(500'000, 21), true}},
    {"data/a.pak", {seeded_bytes(900'000, 22), false}},
};

std::map<std::string, Bytes> contents_of(const SiteFiles& files) {
  std::map<std::string, Bytes> contents;
  for (const auto& [path, file] : files) contents[path] = file.content;
  return contents;
}

bool is_executable(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

// The arguments a helper recorded, or nothing once `patience` has passed.
std::optional<std::vector<std::string>> wait_for_record(const fs::path& record,
                                                        std::chrono::seconds patience) {
  const std::optional<std::string> text = testing::wait_for_written_file(record, patience);
  if (!text) return std::nullopt;
  return testing::nul_terminated_fields(*text);
}

// A copy of the old launcher at TMP/install/quellan-launcher.
fs::path install_old_launcher(const testing::TempDir& tmp) {
  const fs::path launcher = tmp / "install" / "quellan-launcher";
  fs::create_directories(launcher.parent_path());
  fs::copy_file(OLD_LAUNCHER, launcher);
  return launcher;
}

TEST(SelfUpdate, ReplacesTheRunningLauncherAndStartsItAgainWithTheSameArguments) {
  testing::ServedSite site;
  testing::TempDir tmp;
  const fs::path launcher = install_old_launcher(tmp);
  const fs::path data = tmp / "data";
  const fs::path records = tmp / "records";
  fs::create_directories(records);

  // The site's launcher lies in a sub-folder under another name: the new
  // content must still land at the running launcher's own path.
  const Bytes next = testing::read_file(NEW_LAUNCHER);
  ASSERT_FALSE(next.empty());
  const FileEntry entry = FileEntry::from_bytes("next/launcher-v2", next, true);
  auto contents = contents_of(GAME);
  contents[entry.path] = next;
  site.publish(testing::make_manifest(GAME, "bin/game", entry), contents);

  // The game folder as an older launcher left it; the old process must not touch it.
  testing::write_file(data / "game" / "bin" / "game", to_bytes("an old game"));
  testing::write_file(data / "game" / "stray.txt", to_bytes("unlisted"));
  const auto game_before = testing::tree_state(data / "game");

  const std::vector<std::string> args = {site.url(), data.string(), records.string(), "--site",
                                         "https://example.test/other", "", "two words", "\xc3\xbc"};
  test::ChildProcess old_process(launcher, args, {}, tmp.path());
  const test::ProgramOutcome outcome = old_process.wait();
  ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal;
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");  // it never got to the game

  const auto restarted = wait_for_record(records / "new", std::chrono::seconds(60));
  ASSERT_TRUE(restarted.has_value()) << "the new launcher never started";
  EXPECT_EQ(*restarted, args);
  EXPECT_EQ(wait_for_record(records / "old", std::chrono::seconds(0)), args);

  EXPECT_TRUE(testing::read_file(launcher) == next) << "the launcher was not replaced";
  EXPECT_TRUE(is_executable(launcher));
  EXPECT_EQ(testing::tree(launcher.parent_path()), std::vector<std::string>{"quellan-launcher"});
  EXPECT_FALSE(fs::exists(data / "launcher"));
  EXPECT_FALSE(fs::exists(data / "staging"));
  EXPECT_EQ(testing::tree_state(data / "game"), game_before);

  std::vector<std::string> launcher_chunks;
  for (const ChunkRef& chunk : entry.chunks) launcher_chunks.push_back(chunk.hash);
  std::sort(launcher_chunks.begin(), launcher_chunks.end());
  launcher_chunks.erase(std::unique(launcher_chunks.begin(), launcher_chunks.end()), launcher_chunks.end());
  EXPECT_EQ(site.chunks_requested_since(0), launcher_chunks);
}

// A launcher folder that is a link (to a folder of the player's) is removed
// as an entry and replaced by a real one: nothing is written to, pruned from
// or removed with the folder it led to.
TEST(SelfUpdate, LauncherFolderThatIsALinkLeavesItsTargetAlone) {
  testing::ServedSite site;
  testing::TempDir tmp;
  const fs::path launcher = install_old_launcher(tmp);
  const fs::path data = tmp / "data";
  const fs::path home = tmp / "home";
  const Bytes next = testing::read_file(NEW_LAUNCHER);
  const FileEntry entry = FileEntry::from_bytes("quellan-launcher", next, true);
  auto contents = contents_of(GAME);
  contents[entry.path] = next;
  site.publish(testing::make_manifest(GAME, "bin/game", entry), contents);
  testing::write_file(home / ".profile", to_bytes("export A=1\n"));
  testing::write_file(home / "docs" / "letter.txt", to_bytes("dear\n"));
  const auto home_before = testing::tree_state(home);
  fs::create_directories(data);
  fs::create_symlink(home, data / "launcher");

  const auto outcome = test::run_program(launcher, {site.url(), data.string(), tmp.path().string()}, {},
                                         tmp.path());
  EXPECT_EQ(outcome.exit_status, 0) << outcome.out << outcome.err;
  ASSERT_TRUE(wait_for_record(tmp / "new", std::chrono::seconds(60)).has_value())
      << "the new launcher never started: " << outcome.out << outcome.err;
  EXPECT_TRUE(testing::read_file(launcher) == next) << "the launcher was not replaced";
  EXPECT_FALSE(fs::exists(fs::symlink_status(data / "launcher")));
  EXPECT_EQ(testing::tree_state(home), home_before);
}

// The new launcher cannot be started: the old process shows the failure, and
// its "Retry" finds the replaced file at its own path current and updates the
// game itself.
TEST(SelfUpdate, RetryAfterTheRestartFailedUpdatesTheGameInTheOldProcess) {
  testing::ServedSite site;
  testing::TempDir tmp;
  const fs::path launcher = install_old_launcher(tmp);
  const fs::path data = tmp / "data";
  const Bytes not_a_program = to_bytes("not a program\n");
  const FileEntry entry = FileEntry::from_bytes("quellan-launcher", not_a_program, true);
  auto contents = contents_of(GAME);
  contents[entry.path] = not_a_program;
  site.publish(testing::make_manifest(GAME, "bin/game", entry), contents);

  const auto outcome = test::run_program(launcher, {site.url(), data.string(), tmp.path().string()}, {},
                                         tmp.path());
  EXPECT_EQ(outcome.exit_status, 0) << outcome.out << outcome.err;
  EXPECT_EQ(outcome.out, "failed: Exec format error (os error 8)\n" + (data / "game" / "bin" / "game").string() + "\n");
  EXPECT_EQ(testing::read_file(launcher), not_a_program);
  EXPECT_FALSE(fs::exists(data / "launcher"));
  for (const auto& [path, file] : GAME) EXPECT_TRUE(testing::read_file(data / "game" / path) == file.content) << path;
}

// A launcher built with a release key replaces itself only with a launcher
// its key signed, in a release first released no earlier than the launcher
// was built (a renewed signature of an older release does not count);
// otherwise the running file stays as it is. An older release still updates
// the game, unless it is older than the release installed before.
TEST(SelfUpdate, WithAReleaseKeyOnlyASignedNewerReleaseReplacesTheLauncher) {
  const PrivateKey studio = testing::new_key();
  const PrivateKey other = testing::new_key();
  const std::int64_t built = utc_now() - 86'400;
  enum class Outcome { Replaced, GameUpdated, Refused };
  const struct {
    const char* name;
    const PrivateKey* signer;  // none: the release is unsigned
    std::int64_t released_at;
    std::int64_t signed_at;
    std::uint64_t release;
    std::optional<std::uint64_t> installed_before;  // the data folder's release record
    Outcome outcome;
    std::string failure;  // the failure line of both runs, when refused
  } rows[] = {
      {"unsigned", nullptr, built, built, 1, std::nullopt, Outcome::Refused, "fetching {sig}: http status: 404"},
      {"signed by another key", &other, built + 60, built + 60, 1, std::nullopt, Outcome::Refused,
       "checking the manifest signature: signed by " + public_key_text(*other.public_key()) +
           ", which is not a trusted release key"},
      {"released before the launcher was built", &studio, built - 60, built - 60, 1, std::nullopt,
       Outcome::GameUpdated, ""},
      {"released before the launcher was built, its signature renewed after", &studio, built - 60, built + 60, 1,
       std::nullopt, Outcome::GameUpdated, ""},
      {"released by the release key after the launcher was built", &studio, built + 60, built + 60, 1,
       std::nullopt, Outcome::Replaced, ""},
      {"released after the launcher was built, older than the release installed", &studio, built + 60,
       built + 60, 4, 5, Outcome::Refused,
       "the site offers release 4, older than release 5 installed here before; going back to an older "
       "release is refused"},
      {"released after the launcher was built, the release installed before", &studio, built + 60, built + 60, 5,
       5, Outcome::Replaced, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testing::ServedSite site;
    testing::TempDir tmp;
    const fs::path launcher = install_old_launcher(tmp);
    const Bytes old_launcher = testing::read_file(launcher);
    const fs::path data = tmp / "data";
    const Bytes next = testing::read_file(NEW_LAUNCHER);
    const FileEntry entry = FileEntry::from_bytes("quellan-launcher", next, true);
    auto contents = contents_of(GAME);
    contents[entry.path] = next;
    site.publish(testing::make_manifest(GAME, "bin/game", entry), contents);
    if (row.signer) {
      testing::sign_site(site.root(), *row.signer,
                         {CURRENT_PLATFORM, row.signed_at, std::nullopt, row.release, row.released_at});
    }
    const fs::path record = data / ("installed-release-" + std::string(platform_name(CURRENT_PLATFORM)));
    if (row.installed_before) {
      fs::create_directories(data);
      testing::write_file(record, testing::to_bytes(std::to_string(*row.installed_before) + "\n"));
    }

    const std::map<std::string, std::string> environment = {
        {"HELPER_TRUSTED_KEY", public_key_text(*studio.public_key())},
        {"HELPER_LAUNCHER_FLOOR", std::to_string(built)}};
    const auto outcome =
        test::run_program(launcher, {site.url(), data.string(), tmp.path().string()}, environment, tmp.path());
    const std::string game_line = (data / "game" / "bin" / "game").string() + "\n";
    switch (row.outcome) {
      case Outcome::Replaced:
        EXPECT_EQ(outcome.exit_status, 0) << outcome.out << outcome.err;
        EXPECT_TRUE(wait_for_record(tmp / "new", std::chrono::seconds(60)).has_value())
            << "the new launcher never started: " << outcome.out << outcome.err;
        EXPECT_TRUE(testing::read_file(launcher) == next) << "the launcher was not replaced";
        continue;
      case Outcome::GameUpdated:
        EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, game_line);
        for (const auto& [path, file] : GAME) {
          EXPECT_TRUE(testing::read_file(data / "game" / path) == file.content) << path;
        }
        break;
      case Outcome::Refused: {
        std::string failure = row.failure;
        const std::string sig = site.url() + testing::signature_request_path(site.root());
        if (const auto at = failure.find("{sig}"); at != std::string::npos) failure.replace(at, 5, sig);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.out, "failed: " + failure + "\nfailed: " + failure + "\n");
        EXPECT_FALSE(fs::exists(data / "game") || fs::exists(data / "launcher"))
            << "a refused release wrote to the disk";
        if (row.installed_before) {
          EXPECT_EQ(testing::read_file(record), testing::to_bytes(std::to_string(*row.installed_before) + "\n"));
        } else {
          EXPECT_FALSE(fs::exists(data)) << "a refused release wrote to the disk";
        }
        EXPECT_TRUE(site.chunks_requested_since(0).empty());
        break;
      }
    }
    EXPECT_TRUE(testing::read_file(launcher) == old_launcher) << "the running launcher was replaced";
    EXPECT_FALSE(fs::exists(tmp / "new")) << "a new launcher was started";
  }
}

// The program and leading arguments that start a launcher without the
// superuser's power to write any folder: as root, setpriv takes away
// CAP_DAC_OVERRIDE (and CAP_DAC_READ_SEARCH) for good, so a folder's
// permission bits bind the launcher as they bind a player. Nothing when that
// cannot be done here; the reason is in `why_not`.
std::optional<std::vector<std::string>> without_override(const testing::TempDir& tmp, std::string& why_not) {
  if (::geteuid() != 0) return std::vector<std::string>{};
  const fs::path setpriv = "/usr/bin/setpriv";
  if (!fs::exists(setpriv)) {
    why_not = "running as root without " + setpriv.string();
    return std::nullopt;
  }
  std::vector<std::string> prefix = {setpriv.string(), "--inh-caps=-dac_override,-dac_read_search",
                                     "--bounding-set=-dac_override,-dac_read_search", "--"};
  // The same start must really be refused a folder without write permission.
  const fs::path locked = tmp / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms(0555));
  std::vector<std::string> touch(prefix.begin() + 1, prefix.end());
  touch.insert(touch.end(), {"/bin/sh", "-c", ": > \"$1\"", "sh", (locked / "x").string()});
  const auto outcome = test::run_program(setpriv, touch, {}, tmp.path());
  fs::permissions(locked, fs::perms(0755));
  if (outcome.exited && outcome.exit_status == 0) {
    why_not = "setpriv leaves root able to write a folder without write permission here";
    return std::nullopt;
  }
  return prefix;
}

// The running launcher's folder decides: one the launcher may write is
// replaced as usual; in one it may not (a package's launcher in a system
// folder) the launcher stays as it is and the run goes on with the game,
// without ever downloading the new launcher or creating its work folder.
TEST(SelfUpdate, LauncherInAFolderItMayNotWriteUpdatesOnlyTheGame) {
  const struct {
    const char* name;
    fs::perms folder;
    bool replaced;
  } rows[] = {
      {"folder writable", fs::perms(0755), true},
      {"folder not writable", fs::perms(0555), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testing::ServedSite site;
    testing::TempDir tmp;
    std::string why_not;
    const auto prefix = without_override(tmp, why_not);
    if (!prefix) GTEST_SKIP() << why_not;
    const fs::path launcher = install_old_launcher(tmp);
    const Bytes old_launcher = testing::read_file(launcher);
    const fs::path data = tmp / "data";
    const Bytes next = testing::read_file(NEW_LAUNCHER);
    const FileEntry entry = FileEntry::from_bytes("quellan-launcher", next, true);
    auto contents = contents_of(GAME);
    contents[entry.path] = next;
    const Manifest manifest = testing::make_manifest(GAME, "bin/game", entry);
    site.publish(manifest, contents);
    fs::permissions(launcher.parent_path(), row.folder);

    std::vector<std::string> command = *prefix;
    command.insert(command.end(), {launcher.string(), site.url(), data.string(), tmp.path().string()});
    const fs::path program = command.front();
    command.erase(command.begin());
    const auto outcome = test::run_program(program, command, {}, tmp.path());
    fs::permissions(launcher.parent_path(), fs::perms(0755));

    EXPECT_EQ(outcome.exit_status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(testing::tree(launcher.parent_path()), std::vector<std::string>{"quellan-launcher"})
        << "the folder holds more than the launcher";
    EXPECT_FALSE(fs::exists(data / "launcher"));
    if (row.replaced) {
      EXPECT_EQ(outcome.out, "");
      EXPECT_TRUE(wait_for_record(tmp / "new", std::chrono::seconds(60)).has_value())
          << "the new launcher never started: " << outcome.out << outcome.err;
      EXPECT_TRUE(testing::read_file(launcher) == next) << "the launcher was not replaced";
      continue;
    }
    EXPECT_EQ(outcome.out, (data / "game" / "bin" / "game").string() + "\n");
    for (const auto& [path, file] : GAME) {
      EXPECT_TRUE(testing::read_file(data / "game" / path) == file.content) << path;
    }
    EXPECT_TRUE(testing::read_file(launcher) == old_launcher) << "the running launcher was replaced";
    EXPECT_FALSE(fs::exists(tmp / "new")) << "a new launcher was started";
    EXPECT_EQ(site.chunks_requested_since(0), testing::distinct_chunks(manifest.game));
  }
}

// Runs in this process: none of them may end in a replacement.
class LauncherCheck : public testing::UpdateRunTest {
 protected:
  void SetUp() override { game_manifest_ = testing::make_manifest(GAME, "bin/game"); }

  void publish_with_launcher(const FileEntry& entry, const Bytes& content) {
    Manifest manifest = game_manifest_;
    manifest.launcher = entry;
    auto contents = contents_of(GAME);
    contents[entry.path] = content;
    site_.publish(manifest, contents);
  }
  void expect_game_installed(const Result<fs::path>& game) {
    ASSERT_TRUE(game.ok()) << render_error(game.error());
    EXPECT_EQ(*game, dirs_.game / "bin" / "game");
    for (const auto& [path, file] : GAME) EXPECT_EQ(testing::read_file(dirs_.game / path), file.content);
    EXPECT_EQ(site_.chunks_requested_since(0), testing::distinct_chunks(game_manifest_.game));
  }

  Manifest game_manifest_;
  const fs::path launcher_dir_ = data_ / "launcher";
};

TEST_F(LauncherCheck, DefaultSiteWithTheCurrentLauncherOnlyUpdatesTheGame) {
  auto self = running_executable();
  ASSERT_TRUE(self.ok());
  auto own_hash = hash_file(*self);
  ASSERT_TRUE(own_hash.ok());
  // Only the hash is compared; size and chunks play no part.
  const Bytes other = to_bytes("another launcher");
  FileEntry entry = FileEntry::from_bytes("quellan-launcher", other, true);
  entry.hash = *own_hash;
  publish_with_launcher(entry, other);
  dirs_.launcher = launcher_dir_;

  expect_game_installed(run());
  EXPECT_FALSE(fs::exists(launcher_dir_));
}

TEST_F(LauncherCheck, OtherSitesIgnoreADifferentLauncher) {
  const Bytes other = seeded_bytes(300'000, 23);
  publish_with_launcher(FileEntry::from_bytes("quellan-launcher", other, true), other);
  dirs_.launcher.reset();

  expect_game_installed(run());
  EXPECT_FALSE(fs::exists(launcher_dir_));
}

// A launcher update that fails before the replacement leaves the running
// executable alone and returns the error; what it wrote stays in the new
// launcher's ".part" for the next run.
TEST_F(LauncherCheck, FailedLauncherSyncReturnsItsErrorAndTouchesNoGameFile) {
  const Bytes other = seeded_bytes(3u << 20, 24);
  const FileEntry entry = FileEntry::from_bytes("quellan-launcher", other, true);
  ASSERT_GE(entry.chunks.size(), 2u);
  publish_with_launcher(entry, other);
  const std::string missing = entry.chunks[1].hash;
  fs::remove(site_.chunk_file(missing));
  dirs_.launcher = launcher_dir_;
  testing::write_file(dirs_.game / "stray.txt", to_bytes("unlisted"));
  const auto game_before = testing::tree_state(dirs_.game);

  auto game = run();
  ASSERT_FALSE(game.ok());
  EXPECT_EQ(render_error(game.error()), "fetching " + site_.chunk_url(missing) + ": http status: 404");
  EXPECT_EQ(testing::tree_state(dirs_.game), game_before);
  EXPECT_EQ(testing::tree(launcher_dir_), std::vector<std::string>{"quellan-launcher.part"});
}

TEST_F(LauncherCheck, LauncherPathLeavingItsDirectoryIsRefused) {
  const Bytes other = seeded_bytes(1000, 25);
  FileEntry entry = FileEntry::from_bytes("quellan-launcher", other, true);
  publish_with_launcher(entry, other);
  Manifest manifest = game_manifest_;
  manifest.launcher = entry;
  manifest.launcher.path = "../quellan-launcher";
  site_.publish(manifest, contents_of(GAME));
  dirs_.launcher = launcher_dir_;

  auto game = run();
  ASSERT_FALSE(game.ok());
  EXPECT_EQ(render_error(game.error()), "manifest path ../quellan-launcher leaves the install directory");
  EXPECT_TRUE(site_.chunks_requested_since(0).empty());
  EXPECT_FALSE(fs::exists(data_ / "quellan-launcher"));
  EXPECT_FALSE(fs::exists(dirs_.game));
}

}  // namespace
}  // namespace quellan
