// File-system faults around an update: a read-only game directory, a listed
// file that the player replaced by a directory or made immutable, and a staged
// chunk damaged on disk. Each run fails with the system's message (or the
// engine's own), damages no listed file, and the run after the fault is
// cleared finishes without fetching what was staged.
//
// Tests run as root in CI, where permission bits stop nothing: a read-only
// bind mount (in a private mount namespace) or the immutable flag stand in,
// and a case is skipped, saying why, when neither can be had.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "patch/src/chunk/chunk_id.hpp"
#include "install/fetcher.hpp"
#include "install/update_run.hpp"
#include "install_checks.hpp"
#include "isolated_run.hpp"
#include "patch/src/manifest_json.hpp"
#include "patch/src/manifest_writer.hpp"
#include "patch/src/platform.hpp"
#include "patch/src/remote_layout.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::SiteFiles;
using testing::SyntheticSite;

constexpr std::uint64_t SEED = 91;
constexpr const char* SKIP = "skip: ";

// One update run in this process: "ok" or the player's line.
std::string update(const SyntheticSite& site) {
  const Fetcher fetcher(Site::from_text(site.url()));
  auto game = perform_update(site.dirs(), fetcher, [](std::uint64_t, std::uint64_t) {}, ReleaseTrust::none());
  return game ? "ok" : render_error(game.error());
}

bool shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string quoted(const fs::path& path) {
  std::string text(1, '\'');
  text += path.string();
  text += '\'';
  return text;
}

// Makes `dir` read-only in a private mount namespace: runs in the child
// between fork and exec, so only system calls.
const char* bind_read_only(const char* dir) {
  if (::unshare(CLONE_NEWNS) != 0) return "no private mount namespace (needs CAP_SYS_ADMIN)";
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount(dir, dir, nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
      ::mount(nullptr, dir, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    return "cannot bind-mount read-only";
  }
  return nullptr;
}

// A way to make the game directory read-only: a set-up in the child that
// updates, or `apply` and `undo` in the test (`apply` returns why it cannot
// be done here, or nothing).
struct ReadOnlyWay {
  const char* name;
  std::string error;  // what the player sees when a file cannot be put in place
  testing::ChildSetUp in_child = nullptr;
  std::function<std::string(const fs::path&)> apply = [](const fs::path&) { return std::string(); };
  std::function<void(const fs::path&)> undo = [](const fs::path&) {};
};

const ReadOnlyWay READ_ONLY_WAYS[] = {
    {"ReadOnlyBindMount", "Read-only file system (os error 30)", bind_read_only},
    {"ImmutableFlag", "Operation not permitted (os error 1)", nullptr,
     [](const fs::path& dir) -> std::string {
       if (!shell("chattr -R +i " + quoted(dir)))
         return "chattr +i is not available on this file system";
       return {};
     },
     [](const fs::path& dir) { shell("chattr -R -i " + quoted(dir)); }},
    {"NoWritePermission", "Permission denied (os error 13)", nullptr,
     [](const fs::path& dir) -> std::string {
       if (::geteuid() == 0) return "permission bits do not stop root";
       if (!shell("chmod -R a-w " + quoted(dir))) return "chmod failed";
       return {};
     },
     [](const fs::path& dir) { shell("chmod -R u+w " + quoted(dir)); }},
};

void PrintTo(const ReadOnlyWay& row, std::ostream* out) { *out << row.name; }

class ReadOnlyGameDirectory : public ::testing::TestWithParam<ReadOnlyWay> {
 protected:
  // An update in a child process with the game directory made read-only.
  std::string update_read_only() {
    const ReadOnlyWay& way = GetParam();
    const InstallDirs dirs = site_.dirs();
    if (std::string cannot = way.apply(dirs.game); !cannot.empty()) return SKIP + cannot;
    const auto outcome = testing::run_isolated(
        QUELLAN_RELIABILITY_RUN,
        {"--site", site_.url(), "--game", dirs.game.string(), "--staging", dirs.staging.string()},
        120s, 2ull << 30, way.in_child, dirs.game.string());
    way.undo(dirs.game);
    if (outcome.timed_out || outcome.signal != 0) return "the run " + outcome.how_it_ended();
    return outcome.output;
  }

  SyntheticSite site_{SEED};
};

TEST_P(ReadOnlyGameDirectory, CurrentFilesStillPassAndNewOnesFailCleanly) {
  const SiteFiles before = site_.publish(1);
  ASSERT_EQ(update(site_), "ok");

  // Nothing to write: a read-only install that is current is fine.
  const std::string current = update_read_only();
  if (current.starts_with(SKIP)) GTEST_SKIP() << current.substr(std::string(SKIP).size());
  EXPECT_EQ(current, "ok");

  // Every file is opened for writing before any chunk is fetched, so the
  // refusal costs no download.
  const SiteFiles after = site_.publish(2);
  const std::size_t requests = site_.request_count();
  EXPECT_EQ(update_read_only(), GetParam().error);
  EXPECT_EQ(site_.chunks_requested_since(requests), std::vector<std::string>{});
  EXPECT_EQ(testing::not_exactly(site_.dirs().game, before), std::vector<std::string>{});

  EXPECT_EQ(update(site_), "ok");
  EXPECT_EQ(testing::not_exactly(site_.dirs().game, after), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Reliability, ReadOnlyGameDirectory, ::testing::ValuesIn(READ_ONLY_WAYS),
                         [](const auto& row) { return std::string(row.param.name); });

// A folder tree ten thousand folders deep below the game folder, a file at
// its bottom, is pruned with memory in proportion to its depth. A walk that
// kept each folder's whole path at every level took over a gigabyte for half
// that depth, and twice as deep ran out of memory in every run.
TEST(FileSystemFaults, AVeryDeepFolderTreeIsPrunedInLittleMemory) {
  constexpr int DEPTH = 10'000;
  SyntheticSite site(SEED);
  site.publish(1);
  ASSERT_EQ(update(site), "ok");
  const InstallDirs dirs = site.dirs();
  int folder = ::open(dirs.game.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (int i = 0; i < DEPTH && folder >= 0; ++i) {
    const int next = ::mkdirat(folder, "d", 0755) == 0 ? ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    ::close(folder);
    folder = next;
  }
  ASSERT_GE(folder, 0) << "cannot make the tree";
  const int file = ::openat(folder, "stray.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ::close(file);
  ::close(folder);

  const auto outcome = testing::run_isolated(
      QUELLAN_RELIABILITY_RUN,
      {"--site", site.url(), "--game", dirs.game.string(), "--staging", dirs.staging.string()}, 300s, 2ull << 30);
  EXPECT_EQ(outcome.output, "ok") << outcome.how_it_ended();
  EXPECT_FALSE(fs::exists(dirs.game / "d"));
  EXPECT_LT(outcome.peak_rss_kib, 256 * 1024);
}

constexpr const char* LEVEL = "data/levels/level1.dat";  // changes in every release

// A listed file replaced by a folder of unlisted files: the folder makes way
// for the file, as pruning would remove its files after any successful run.
TEST(FileSystemFaults, AFileReplacedByADirectoryIsPutBackByTheNextRun) {
  SyntheticSite site(SEED);
  site.publish(1);
  ASSERT_EQ(update(site), "ok");
  const fs::path level = site.dirs().game / LEVEL;
  fs::remove(level);
  testing::write_file(level / "notes.txt", testing::to_bytes("the player's own file"));

  const SiteFiles after = site.publish(2);
  EXPECT_EQ(update(site), "ok");
  EXPECT_EQ(testing::not_exactly(site.dirs().game, after), std::vector<std::string>{});
}

TEST(FileSystemFaults, AnImmutableFileFailsTheRunAndStaysAsItWas) {
  SyntheticSite site(SEED);
  const SiteFiles before = site.publish(1);
  ASSERT_EQ(update(site), "ok");
  const fs::path level = site.dirs().game / LEVEL;
  if (!shell("chattr +i " + quoted(level)))
    GTEST_SKIP() << "chattr +i is not available on this file system";

  const SiteFiles after = site.publish(2);
  const std::string outcome = update(site);
  shell("chattr -i " + quoted(level));
  EXPECT_EQ(outcome, "Operation not permitted (os error 1)");
  EXPECT_EQ(testing::read_file(level), before.at(LEVEL).content);
  EXPECT_EQ(testing::not_old_or_new(site.dirs().game, before, after), std::vector<std::string>{});
  EXPECT_EQ(update(site), "ok");
  EXPECT_EQ(testing::not_exactly(site.dirs().game, after), std::vector<std::string>{});
}

// Writes every chunk of release 2 but one (answered 404) into the files'
// ".part"s, then damages one chunk in the ".part" of "data/assets.pak" and
// lets the missing one through.
struct DamagedLeftoverChunk {
  SiteFiles before;
  SiteFiles after;
  std::string damaged;
  std::string missing;
};

DamagedLeftoverChunk leave_one_damaged_chunk(SyntheticSite& site) {
  DamagedLeftoverChunk setup;
  setup.before = site.publish(1);
  EXPECT_EQ(update(site), "ok");
  setup.after = site.publish(2);
  const Manifest manifest = testing::make_manifest(setup.after, "bin/game");
  const auto entry_of = [&](const std::string& path) {
    return *std::find_if(manifest.game.begin(), manifest.game.end(),
                         [&](const FileEntry& entry) { return entry.path == path; });
  };
  const std::string missing = entry_of("data/levels/level1.dat").chunks.at(0).hash;
  const std::string missing_path = "/download/" + chunk_location(missing);
  site.server().answer_status(missing_path, 404);
  EXPECT_EQ(update(site), "fetching " + site.url() + missing_path + ": http status: 404");
  setup.missing = missing;

  const FileEntry assets = entry_of("data/assets.pak");
  setup.damaged = assets.chunks.back().hash;
  const fs::path part = site.dirs().game / "data/assets.pak.part";
  testing::Bytes bytes = testing::read_file(part);
  EXPECT_EQ(bytes.size(), assets.size) << "the file was not written";
  if (bytes.size() == assets.size) bytes[assets.size - assets.chunks.back().size / 2] ^= 0x20;
  testing::write_file(part, bytes);

  const testing::Bytes payload =
      testing::read_file(site.root() / "site/download" / chunk_location(missing));
  site.server().answer(missing_path, [payload](const httplib::Request&,
                                               httplib::Response& response) {
    response.set_content(std::string(payload.begin(), payload.end()), "application/octet-stream");
  });
  return setup;
}

// A chunk an earlier run left in a ".part" is checked before it is used: the
// damaged one is fetched again, the others are taken as they are.
TEST(FileSystemFaults, ADamagedLeftoverChunkIsFetchedAgainBeforeUse) {
  SyntheticSite site(SEED);
  const DamagedLeftoverChunk setup = leave_one_damaged_chunk(site);

  const std::size_t requests = site.request_count();
  EXPECT_EQ(update(site), "ok");
  std::vector<std::string> requested = site.chunks_requested_since(requests);
  std::vector<std::string> expected{setup.damaged, setup.missing};
  std::sort(requested.begin(), requested.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(requested, expected);
  EXPECT_EQ(testing::not_exactly(site.dirs().game, setup.after), std::vector<std::string>{});
}

TEST(FileSystemFaults, AManifestWhoseChunksMissTheFileHashKeepsItsGoodChunksAndFailsEveryRun) {
  SyntheticSite site(SEED);
  site.publish(1);
  // The site's own mistake: a file hash its chunks do not make.
  const fs::path manifest_file =
      site.root() / "site/download" / manifest_location(CURRENT_PLATFORM);
  const testing::Bytes text = testing::read_file(manifest_file);
  Manifest manifest = parse_manifest(std::string(text.begin(), text.end())).value();
  for (FileEntry& entry : manifest.game) {
    if (entry.path == "data/assets.pak") entry.hash = chunk_id(testing::to_bytes("other"));
  }
  testing::write_file(manifest_file, testing::to_bytes(write_manifest(manifest)));

  EXPECT_EQ(update(site), "data/assets.pak doesn't match its manifest");
  const fs::path part = site.dirs().game / "data/assets.pak.part";
  const testing::Bytes kept = testing::read_file(part);
  const std::size_t requests = site.request_count();
  EXPECT_EQ(update(site), "data/assets.pak doesn't match its manifest");
  EXPECT_EQ(site.chunks_requested_since(requests), std::vector<std::string>{});
  EXPECT_EQ(testing::read_file(part), kept);
}

}  // namespace
}  // namespace quellan
