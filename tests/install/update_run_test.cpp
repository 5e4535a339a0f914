// Whole update runs through perform_update against a served site: what gets
// installed, what is requested, what progress is reported, and what a run
// leaves alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "patch/src/chunk/chunk_id.hpp"
#include "execute_permission.hpp"
#include "files/write_atomic.hpp"
#include "install/sync.hpp"
#include "seeded_bytes.hpp"
#include "tree_state.hpp"
#include "update_run_fixture.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::seeded_bytes;
using testing::SiteFiles;
using testing::to_bytes;

// A game of several multi-chunk files, an empty file and a small one.
SiteFiles small_game() {
  return {
      {"bin/game", {seeded_bytes((1u << 20) + 123, 1), true}},
      {"data/a.pak", {seeded_bytes(5u << 20, 2), false}},
      {"data/empty.dat", {{}, false}},
      {"readme.txt", {to_bytes("Welcome to Quellan.\n"), false}},
  };
}

const std::vector<std::string> SMALL_GAME_TREE = {"bin/", "bin/game", "data/", "data/a.pak",
                                                  "data/empty.dat", "readme.txt"};

std::set<std::string> ids_of(const FileEntry& entry) {
  std::set<std::string> ids;
  for (const ChunkRef& chunk : entry.chunks) ids.insert(chunk.hash);
  return ids;
}

const FileEntry& entry_named(const Manifest& manifest, const std::string& path) {
  return *std::find_if(manifest.game.begin(), manifest.game.end(),
                       [&](const FileEntry& entry) { return entry.path == path; });
}

class UpdateRun : public testing::UpdateRunTest {
 protected:
  void expect_installed(const SiteFiles& files) {
    for (const auto& [path, file] : files) {
      SCOPED_TRACE(path);
      EXPECT_EQ(testing::read_file(dirs_.game / path), file.content);
      if (const auto executable = testing::execute_permission(dirs_.game / path)) {
        EXPECT_EQ(*executable, file.executable);
      }
    }
  }
};

TEST_F(UpdateRun, FreshInstallWritesEveryFileAndReportsProgress) {
  const SiteFiles files = small_game();
  const Manifest manifest = site_.publish(files, "bin/game");

  auto game = run();
  ASSERT_TRUE(game.ok()) << render_error(game.error());
  EXPECT_EQ(*game, dirs_.game / "bin" / "game");
  expect_installed(files);
  EXPECT_EQ(testing::tree(dirs_.game), SMALL_GAME_TREE);
  EXPECT_FALSE(fs::exists(dirs_.staging));

  // One manifest, then each distinct chunk once.
  const auto paths = site_.paths_requested_since(0);
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front(), testing::ServedSite::manifest_path());
  EXPECT_EQ(site_.chunks_requested_since(0), testing::distinct_chunks(manifest.game));

  // (0, total) first; then one call per chunk, whose sums sorted end at total.
  const std::uint64_t total = testing::distinct_chunk_bytes(manifest.game);
  auto calls = progress_.calls();
  ASSERT_EQ(calls.size(), 1 + testing::distinct_chunks(manifest.game).size());
  EXPECT_EQ(calls.front(), (testing::ProgressCall{0, total}));
  calls.erase(calls.begin());
  std::sort(calls.begin(), calls.end());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].second, total);
    if (i > 0) {
      EXPECT_LT(calls[i - 1].first, calls[i].first);
    }
  }
  EXPECT_EQ(calls.back().first, total);
}

TEST_F(UpdateRun, SecondRunMakesOneRequestAndChangesNothing) {
  site_.publish(small_game(), "bin/game");
  ASSERT_TRUE(run().ok());
  const auto before = testing::tree_state(data_.path());
  const std::size_t mark = site_.request_count();

  auto game = run();
  ASSERT_TRUE(game.ok()) << render_error(game.error());
  EXPECT_EQ(site_.paths_requested_since(mark),
            std::vector<std::string>{testing::ServedSite::manifest_path()});
  EXPECT_EQ(testing::tree_state(data_.path()), before);
  EXPECT_TRUE(progress_.calls().empty());
}

// A changed file costs only the chunks that its old copy does not hold.
struct ChangeCase {
  const char* name;
  Bytes (*change)(Bytes);
};

const ChangeCase CHANGE_CASES[] = {
    {"OverwrittenInTheMiddle",
     [](Bytes content) {
       std::fill_n(content.begin() + (3 << 20), 100, std::uint8_t{0x5a});
       return content;
     }},
    {"GrownInTheMiddle",
     [](Bytes content) {
       content.insert(content.begin() + (3 << 20), 1000, std::uint8_t{0x5a});
       return content;
     }},
    {"ShortenedAtTheEnd",
     [](Bytes content) {
       content.erase(content.end() - 1000, content.end());
       return content;
     }},
};

class UpdateRunChange : public UpdateRun, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(UpdateRunChange, FetchesOnlyTheChunksAroundTheChange) {
  SiteFiles files = small_game();
  const Manifest old_manifest = site_.publish(files, "bin/game");
  ASSERT_TRUE(run().ok());
  const auto before = testing::tree_state(dirs_.game);

  files["data/a.pak"].content = GetParam().change(files["data/a.pak"].content);
  const Manifest new_manifest = site_.publish(files, "bin/game");
  const std::size_t mark = site_.request_count();
  auto game = run();
  ASSERT_TRUE(game.ok()) << render_error(game.error());
  expect_installed(files);

  std::vector<std::string> fresh;
  const auto old_ids = ids_of(entry_named(old_manifest, "data/a.pak"));
  for (const std::string& id : ids_of(entry_named(new_manifest, "data/a.pak"))) {
    if (!old_ids.contains(id)) fresh.push_back(id);
  }
  ASSERT_FALSE(fresh.empty());
  EXPECT_LT(fresh.size(), entry_named(new_manifest, "data/a.pak").chunks.size());
  EXPECT_EQ(site_.chunks_requested_since(mark), fresh);

  // Only the changed file was replaced.
  const auto after = testing::tree_state(dirs_.game);
  for (const char* untouched : {"bin/game", "readme.txt", "data/empty.dat"}) {
    EXPECT_EQ(after.at(untouched), before.at(untouched)) << untouched;
  }
  EXPECT_NE(after.at("data/a.pak").inode, before.at("data/a.pak").inode);
}

INSTANTIATE_TEST_SUITE_P(UpdateRun, UpdateRunChange, ::testing::ValuesIn(CHANGE_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

// Unlisted files, ".part" leftovers and empty directories go, whether or not
// any listed file needed work.
class UpdateRunPrune : public UpdateRun, public ::testing::WithParamInterface<bool> {};

TEST_P(UpdateRunPrune, RemovesUnlistedFilesAndEmptyDirectories) {
  const bool one_outdated = GetParam();
  const SiteFiles files = small_game();
  site_.publish(files, "bin/game");
  ASSERT_TRUE(run().ok());
  for (const char* stray : {"stray.txt", "data/old.pak", "bin/game.part", "logs/deep/x.log", "Readme.txt"}) {
    testing::write_file(dirs_.game / stray, to_bytes("stray"));
  }
  fs::create_directories(dirs_.game / "empty" / "nested");
  if (one_outdated) testing::write_file(dirs_.game / "readme.txt", to_bytes("edited by the player"));

  auto game = run();
  ASSERT_TRUE(game.ok()) << render_error(game.error());
  EXPECT_EQ(testing::tree(dirs_.game), SMALL_GAME_TREE);
  expect_installed(files);
}

INSTANTIATE_TEST_SUITE_P(UpdateRun, UpdateRunPrune, ::testing::Bool(),
                         [](const auto& row_info) { return row_info.param ? "OneFileOutdated" : "AllFilesCurrent"; });

TEST_F(UpdateRun, ChunkSharedByTwoFilesIsFetchedOnce) {
  const Bytes common = seeded_bytes(3u << 20, 3);
  Bytes longer = common;
  const Bytes tail = seeded_bytes(1u << 20, 4);
  longer.insert(longer.end(), tail.begin(), tail.end());
  const SiteFiles files = {{"a.bin", {common, false}}, {"b.bin", {common, false}}, {"c.bin", {longer, true}}};
  const Manifest manifest = site_.publish(files, "c.bin");
  ASSERT_EQ(entry_named(manifest, "a.bin").chunks, entry_named(manifest, "b.bin").chunks);
  ASSERT_EQ(entry_named(manifest, "c.bin").chunks.front(), entry_named(manifest, "a.bin").chunks.front());

  auto game = run();
  ASSERT_TRUE(game.ok()) << render_error(game.error());
  expect_installed(files);
  EXPECT_EQ(site_.chunks_requested_since(0), testing::distinct_chunks(manifest.game));  // each id once
}

Bytes joined(std::initializer_list<const Bytes*> parts) {
  Bytes all;
  for (const Bytes* part : parts) all.insert(all.end(), part->begin(), part->end());
  return all;
}

// Files of another size are started on before the files of the right size
// are hashed; those join later, and the two serve each other: a chunk that
// only a file of the right size held before is cut from it for a file of
// another size, and one that a file of another size already took from its
// old copy is copied from there for a file of the right size. Nothing is
// downloaded that some installed file held.
TEST_F(UpdateRun, FilesFoundByHashingAndBySizeShareTheirChunks) {
  const Bytes p1 = seeded_bytes(3u << 20, 11), p2 = seeded_bytes(3u << 20, 12);
  const Bytes q1 = seeded_bytes(3u << 20, 13), q2 = seeded_bytes(3u << 20, 14);
  const Bytes r = seeded_bytes(500'000, 15);
  Bytes q2_changed = q2;
  q2_changed[q2_changed.size() / 2] ^= 0x01;
  const SiteFiles before = {{"a.pak", {joined({&p1, &p2}), false}}, {"b.pak", {joined({&q1, &q2}), false}}};
  // a.pak grows; b.pak keeps its size.
  const SiteFiles after = {{"a.pak", {joined({&p2, &q2, &r}), false}}, {"b.pak", {joined({&p2, &q2_changed}), false}}};
  ASSERT_EQ(after.at("b.pak").content.size(), before.at("b.pak").content.size());
  site_.publish(before, "a.pak");
  ASSERT_TRUE(run().ok());

  const Manifest manifest = site_.publish(after, "a.pak");
  std::set<std::string> installed;
  for (const auto& [path, file] : before) {
    const std::set<std::string> ids = ids_of(FileEntry::from_bytes(path, file.content, false));
    installed.insert(ids.begin(), ids.end());
  }
  std::vector<std::string> ideal;
  for (const std::string& id : testing::distinct_chunks(manifest.game)) {
    if (!installed.contains(id)) ideal.push_back(id);
  }
  const std::size_t mark = site_.request_count();
  auto game = run();
  ASSERT_TRUE(game.ok()) << render_error(game.error());
  expect_installed(after);
  EXPECT_EQ(site_.chunks_requested_since(mark), ideal);
}

// A run killed after writing every file but before putting them in place
// leaves complete ".part" files: the next run checks them chunk by chunk and
// needs nothing from the site.
TEST_F(UpdateRun, EverythingInLeftoverPartsReportsZeroOnceAndRequestsNoChunk) {
  const SiteFiles files = small_game();
  const Manifest manifest = site_.publish(files, "bin/game");
  for (const FileEntry& entry : manifest.game) {
    testing::write_file(part_path(dirs_.game / entry.path), files.at(entry.path).content);
  }
  testing::write_file(dirs_.staging / "leftover", to_bytes("kept by an older launcher"));

  auto game = run();
  ASSERT_TRUE(game.ok()) << render_error(game.error());
  expect_installed(files);
  EXPECT_EQ(progress_.calls(), (std::vector<testing::ProgressCall>{{0, 0}}));
  EXPECT_TRUE(site_.chunks_requested_since(0).empty());
  EXPECT_FALSE(fs::exists(dirs_.staging));
}

TEST_F(UpdateRun, RunAfterAnInterruptedOneFetchesOnlyTheMissingChunk) {
  const SiteFiles files = small_game();
  const Manifest manifest = site_.publish(files, "bin/game");
  const std::string missing = entry_named(manifest, "data/a.pak").chunks[2].hash;
  const std::string missing_path = "/download/chunks/" + missing;
  site_.server().answer_status(missing_path, 404);

  auto failed = run();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(render_error(failed.error()), "fetching " + site_.chunk_url(missing) + ": http status: 404");
  // No file is in place; every file's ".part" keeps what arrived.
  std::vector<std::string> parts;
  for (const auto& [path, file] : files) parts.push_back(path + ".part");
  std::vector<std::string> left;
  for (const std::string& name : testing::tree(dirs_.game)) {
    if (name.back() != '/') left.push_back(name);
  }
  std::sort(parts.begin(), parts.end());
  EXPECT_EQ(left, parts);

  site_.server().remove_answer(missing_path);
  const std::size_t mark = site_.request_count();
  auto game = run();
  ASSERT_TRUE(game.ok()) << render_error(game.error());
  EXPECT_EQ(site_.chunks_requested_since(mark), std::vector<std::string>{missing});
  expect_installed(files);
  EXPECT_FALSE(fs::exists(dirs_.staging));
}

// A listed program without execute permission could never be started: it is
// written again, from its own chunks, whether the player removed the
// permission or the site marked an unchanged file as a program.
struct ModeCase {
  const char* name;
  const char* path;
  void (*change)(SiteFiles& files, const fs::path& installed);
};

const ModeCase MODE_CASES[] = {
    {"PermissionRemovedOnDisk", "bin/game",
     [](SiteFiles&, const fs::path& installed) {
       fs::permissions(installed, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                       fs::perm_options::remove);
     }},
    {"FileNowMarkedAsProgram", "readme.txt",
     [](SiteFiles& files, const fs::path&) { files["readme.txt"].executable = true; }},
};

class UpdateRunMode : public UpdateRun, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(UpdateRunMode, ProgramWithoutExecutePermissionIsWrittenAgain) {
  if (!testing::execute_permission(data_.path())) GTEST_SKIP() << "no execute permission on this system";
  SiteFiles files = small_game();
  site_.publish(files, "bin/game");
  ASSERT_TRUE(run().ok());
  const fs::path installed = dirs_.game / GetParam().path;
  GetParam().change(files, installed);
  site_.publish(files, "bin/game");
  ASSERT_EQ(testing::execute_permission(installed), false);

  const std::size_t mark = site_.request_count();
  auto game = run();
  ASSERT_TRUE(game.ok()) << render_error(game.error());
  EXPECT_EQ(testing::execute_permission(installed), true);
  expect_installed(files);
  EXPECT_TRUE(site_.chunks_requested_since(mark).empty());
  EXPECT_EQ(progress_.calls(), (std::vector<testing::ProgressCall>{{0, 0}}));
}

INSTANTIATE_TEST_SUITE_P(UpdateRun, UpdateRunMode, ::testing::ValuesIn(MODE_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

// The site turns a folder into a file or a file into a folder: what stands in
// the way is unlisted, so it goes, and the next version installs.
struct ReshapeCase {
  const char* name;
  std::vector<const char*> before;
  std::vector<const char*> after;
  std::vector<std::string> tree;
};

const ReshapeCase RESHAPE_CASES[] = {
    {"FolderBecomesAFile", {"data/a.pak", "data/deeper/b.pak", "x"}, {"data", "x"}, {"data", "x"}},
    {"FileBecomesAFolder", {"data", "x"}, {"data/a.pak", "x"}, {"data/", "data/a.pak", "x"}},
    {"FileBecomesADeeperFolder", {"a/b", "x"}, {"a/b/c/d", "x"}, {"a/", "a/b/", "a/b/c/", "a/b/c/d", "x"}},
};

SiteFiles files_at(const std::vector<const char*>& paths, std::uint64_t seed) {
  SiteFiles files;
  for (const char* path : paths) files[path] = {seeded_bytes(5'000, seed++), false};
  return files;
}

class UpdateRunReshape : public UpdateRun, public ::testing::WithParamInterface<ReshapeCase> {};

TEST_P(UpdateRunReshape, NextVersionInstallsOverWhatStandsInItsWay) {
  site_.publish(files_at(GetParam().before, 50), "x");
  ASSERT_TRUE(run().ok());
  const SiteFiles after = files_at(GetParam().after, 60);
  site_.publish(after, "x");

  auto game = run();
  ASSERT_TRUE(game.ok()) << render_error(game.error());
  EXPECT_EQ(testing::tree(dirs_.game), GetParam().tree);
  expect_installed(after);
}

INSTANTIATE_TEST_SUITE_P(UpdateRun, UpdateRunReshape, ::testing::ValuesIn(RESHAPE_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

// A list naming one path as a file and as a folder cannot be met, however
// the two are spelled: the run refuses it before it changes anything.
struct AtOddsCase {
  const char* name;
  std::vector<const char*> paths;
  std::string error;
  const char* kept;  // a listed path, installed by the version before
};

const AtOddsCase AT_ODDS_CASES[] = {
    {"FileThenFolder", {"data", "data/a.pak", "x"},
     "manifest path data is a file and also a folder of data/a.pak", "data"},
    {"DottedFileThenFolder", {"a/./b", "a/b/c", "x"},
     "manifest path a/./b is a file and also a folder of a/b/c", "a/./b"},
    {"DottedFolderThenFile", {"a/./b/c", "a/b", "x"},
     "manifest path a/b is a file and also a folder of a/./b/c", "a/./b/c"},
    {"DoubledSlashFolderThenFile", {"a//b/c", "a/b", "x"},
     "manifest path a/b is a file and also a folder of a//b/c", "a//b/c"},
};

class UpdateRunAtOdds : public UpdateRun, public ::testing::WithParamInterface<AtOddsCase> {};

TEST_P(UpdateRunAtOdds, ListNamingAFileAndAFolderAtOnePathRemovesNothingListed) {
  site_.publish(files_at({GetParam().kept, "x"}, 70), "x");
  ASSERT_TRUE(run().ok());
  const auto before = testing::tree_state(dirs_.game);
  site_.publish(files_at(GetParam().paths, 80), "x");
  auto game = run();
  ASSERT_FALSE(game.ok());
  EXPECT_EQ(render_error(game.error()), GetParam().error);
  EXPECT_EQ(testing::tree_state(dirs_.game), before);
}

INSTANTIATE_TEST_SUITE_P(UpdateRun, UpdateRunAtOdds, ::testing::ValuesIn(AT_ODDS_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

// The path rule accepts empty and inner "." components; the file lands where
// the file system resolves the path, and every run keeps it there.
struct SpellingCase {
  const char* name;
  const char* listed;
  const char* on_disk;
};

const SpellingCase SPELLING_CASES[] = {
    {"InnerDot", "data/./a.pak", "data/a.pak"},
    {"DoubledSlash", "data//a.pak", "data/a.pak"},
    {"DotsAndSlashes", "data/.//./deep//a.pak", "data/deep/a.pak"},
};

class UpdateRunSpelling : public UpdateRun, public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(UpdateRunSpelling, FileIsInstalledAndKeptWhereItsPathResolves) {
  const SiteFiles files = files_at({GetParam().listed, "x"}, 80);
  site_.publish(files, "x");
  const Bytes& content = files.at(GetParam().listed).content;

  auto game = run();
  ASSERT_TRUE(game.ok()) << render_error(game.error());
  EXPECT_EQ(testing::read_file(dirs_.game / GetParam().on_disk), content);

  // The next run finds it current, so no download starts, and keeps it.
  const std::size_t mark = site_.request_count();
  game = run();
  ASSERT_TRUE(game.ok()) << render_error(game.error());
  EXPECT_EQ(testing::read_file(dirs_.game / GetParam().on_disk), content);
  EXPECT_TRUE(site_.chunks_requested_since(mark).empty());
  EXPECT_TRUE(progress_.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(UpdateRun, UpdateRunSpelling, ::testing::ValuesIn(SPELLING_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

// A site whose address continues another's ("http://h:1/game" after
// "http://h:1") installs beside it, not into the folders the shorter one's
// runs prune ("game") or remove ("staging"): a run of the shorter one leaves
// the other's install as it was.
TEST_F(UpdateRun, ARunLeavesTheInstallOfASiteBelowItsAddressAlone) {
  const Site outer = Site::from_text(site_.url());
  site_.publish(small_game(), "bin/game");
  const SiteFiles inner_game = {{"bin/inner", {seeded_bytes(70000, 7), true}},
                                {"inner.txt", {to_bytes("inner\n"), false}}};
  for (const std::string suffix : {"/game", "/staging"}) {
    SCOPED_TRACE(suffix);
    const Site inner = Site::from_text(site_.url() + suffix);
    testing::publish(site_.root() / suffix.substr(1), inner_game, "bin/inner");
    const testing::TempDir data;
    const Result<InstallDirs> outer_dirs = install_dirs(outer, data.path());
    const Result<InstallDirs> inner_dirs = install_dirs(inner, data.path());
    ASSERT_TRUE(outer_dirs.ok()) << render_error(outer_dirs.error());
    ASSERT_TRUE(inner_dirs.ok()) << render_error(inner_dirs.error());

    const Result<fs::path> inner_run = perform_update(*inner_dirs, Fetcher(inner), sink_, trust_);
    ASSERT_TRUE(inner_run.ok()) << render_error(inner_run.error());
    const auto inner_install = testing::tree_state(inner_dirs->game.parent_path());
    ASSERT_FALSE(inner_install.empty());

    const Result<fs::path> outer_run = perform_update(*outer_dirs, Fetcher(outer), sink_, trust_);
    ASSERT_TRUE(outer_run.ok()) << render_error(outer_run.error());
    EXPECT_EQ(testing::tree(outer_dirs->game), SMALL_GAME_TREE);
    EXPECT_EQ(testing::tree_state(inner_dirs->game.parent_path()), inner_install);
  }
}

// The staging folder of older launchers goes with the first complete run.
TEST_F(UpdateRun, EmptyListEmptiesTheDirectoryAndRemovesAnOldStagingFolder) {
  testing::write_file(dirs_.game / "old" / "file", to_bytes("old"));
  testing::write_file(dirs_.staging / "leftover", to_bytes("staged"));
  auto synced = sync_files(dirs_.data, dirs_.game, dirs_.staging, {}, fetcher_, sink_);
  ASSERT_TRUE(synced.ok()) << render_error(synced.error());
  EXPECT_TRUE(fs::is_directory(dirs_.game));
  EXPECT_EQ(testing::tree(dirs_.game), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dirs_.staging));
  EXPECT_TRUE(progress_.calls().empty());
  EXPECT_TRUE(site_.paths_requested_since(0).empty());
}

}  // namespace
}  // namespace quellan
