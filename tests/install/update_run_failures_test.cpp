// Update runs that fail: each failure as the player reads it (render_error),
// and what the run has or has not changed on disk by then.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/remote_layout.hpp"
#include "seeded_bytes.hpp"
#include "tree_state.hpp"
#include "unused_port.hpp"
#include "install/http_client.hpp"
#include "install/site_lock.hpp"
#include "update_run_fixture.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::seeded_bytes;
using testing::SiteFiles;
using testing::to_bytes;

constexpr std::size_t BODY_LIMIT = RESPONSE_BODY_LIMIT;  // the engine's own limit

const SiteFiles THREE_FILES = {
    {"a.bin", {seeded_bytes(600'000, 11), false}},
    {"b.bin", {seeded_bytes(700'000, 12), false}},
    {"c.bin", {seeded_bytes(800'000, 13), true}},
};

std::map<std::string, Bytes> contents_of(const SiteFiles& files) {
  std::map<std::string, Bytes> contents;
  for (const auto& [path, file] : files) contents[path] = file.content;
  return contents;
}

class UpdateRunFailure : public testing::UpdateRunTest {};

// Failures found before the synchronisation changes anything: the install
// that was there stays exactly as it was.
struct EarlyFailure {
  const char* name;
  // Sets the site up; may return another fetcher to run with.
  std::function<std::unique_ptr<Fetcher>(testing::ServedSite&)> prepare;
  std::string error;  // "URL" stands for the manifest's URL
};

const EarlyFailure EARLY_FAILURES[] = {
    {"SiteUnreachable",
     [](testing::ServedSite&) {
       return std::make_unique<Fetcher>(Site::from_text("http://127.0.0.1:" + std::to_string(test::unused_port())));
     },
     "fetching URL: connection failed"},
    {"NoManifest", [](testing::ServedSite&) { return nullptr; }, "fetching URL: http status: 404"},
    {"ManifestIsNoJson",
     [](testing::ServedSite& site) {
       site.server().put(site.manifest_path(), "{\"version\": \"1\",");
       return nullptr;
     },
     "parsing the manifest: EOF while parsing a value at line 1 column 16"},
    {"ManifestOverTheBodyLimit",
     [](testing::ServedSite& site) {
       site.server().put(site.manifest_path(), std::string(BODY_LIMIT + 1, ' '));
       return nullptr;
     },
     "the response body is larger than request limit: 10485760"},
    {"PathLeavesTheGameDirectory",
     [](testing::ServedSite& site) {
       SiteFiles files = THREE_FILES;
       files["../escaped.bin"] = {to_bytes("out"), false};
       site.publish(files, "a.bin");
       return nullptr;
     },
     "manifest path ../escaped.bin leaves the install directory"},
};

class UpdateRunEarlyFailure : public UpdateRunFailure,
                              public ::testing::WithParamInterface<EarlyFailure> {};

TEST_P(UpdateRunEarlyFailure, LeavesTheInstallAsItWas) {
  testing::write_file(dirs_.game / "a.bin", to_bytes("an old a.bin"));
  testing::write_file(dirs_.game / "stray.txt", to_bytes("unlisted"));
  const auto before = testing::tree_state(data_.path());
  const std::unique_ptr<Fetcher> other = GetParam().prepare(site_);
  const Fetcher& fetcher = other ? *other : fetcher_;

  auto game = run(fetcher);
  ASSERT_FALSE(game.ok());
  std::string expected = GetParam().error;
  if (const auto at = expected.find("URL"); at != std::string::npos) {
    expected.replace(at, 3, fetcher.download_base() + "/" + manifest_location(CURRENT_PLATFORM));
  }
  EXPECT_EQ(render_error(game.error()), expected);
  // The site's lock file, which a run may have made beside the game folder,
  // is no part of the install.
  auto after = testing::tree_state(data_.path());
  after.erase(std::string(SITE_LOCK_FILE));
  EXPECT_EQ(after, before);
  EXPECT_TRUE(progress_.calls().empty());
  EXPECT_TRUE(site_.chunks_requested_since(0).empty());
}

INSTANTIATE_TEST_SUITE_P(UpdateRun, UpdateRunEarlyFailure, ::testing::ValuesIn(EARLY_FAILURES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

TEST_F(UpdateRunFailure, SiteUnreachableCreatesNoDirectory) {
  const Fetcher unreachable(Site::from_text("http://127.0.0.1:" + std::to_string(test::unused_port())));
  auto game = run(unreachable);
  ASSERT_FALSE(game.ok());
  EXPECT_TRUE(fs::is_empty(data_.path()));
}

TEST_F(UpdateRunFailure, FileWhoseChunksMissItsHashStopsTheRunBeforePruning) {
  Manifest manifest = testing::make_manifest(THREE_FILES, "a.bin");
  manifest.game[1].hash = chunk_id(to_bytes("some other content"));  // b.bin
  site_.publish(manifest, contents_of(THREE_FILES));
  testing::write_file(dirs_.game / "stray.txt", to_bytes("unlisted"));

  auto game = run();
  ASSERT_FALSE(game.ok());
  EXPECT_EQ(render_error(game.error()), "b.bin doesn't match its manifest");
  // a.bin, earlier in the list, is in place; nothing was written for b.bin;
  // c.bin is not assembled yet; no pruning; the staged chunks stay.
  EXPECT_EQ(testing::tree(dirs_.game), (std::vector<std::string>{"a.bin", "stray.txt"}));
  EXPECT_EQ(testing::read_file(dirs_.game / "a.bin"), THREE_FILES.at("a.bin").content);
  for (const std::string& id : testing::distinct_chunks(manifest.game)) {
    EXPECT_TRUE(fs::exists(dirs_.staging / id)) << id;
  }
}

TEST_F(UpdateRunFailure, MissingExecutableFailsAfterACompleteSync) {
  site_.publish(THREE_FILES, "bin/missing");
  testing::write_file(dirs_.game / "stray.txt", to_bytes("unlisted"));

  auto game = run();
  ASSERT_FALSE(game.ok());
  EXPECT_EQ(render_error(game.error()), "manifest has no file bin/missing");
  EXPECT_EQ(testing::tree(dirs_.game), (std::vector<std::string>{"a.bin", "b.bin", "c.bin"}));
  for (const auto& [path, file] : THREE_FILES) {
    EXPECT_EQ(testing::read_file(dirs_.game / path), file.content) << path;
  }
  EXPECT_FALSE(fs::exists(dirs_.staging));
}

// A chunk id that is no plain file name ends the run before any chunk is
// looked up or fetched and before any file is written.
struct BadChunkId {
  const char* name;
  std::string id;
};

std::string real_id() { return chunk_id(to_bytes("any chunk")); }

std::string upper_case(std::string id) {
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return id;
}

const BadChunkId BAD_CHUNK_IDS[] = {
    {"UpperCase", upper_case(real_id())},
    {"LeavesStaging", "../" + real_id().substr(3)},
    {"Separator", real_id().substr(0, 62) + "/x"},
    {"Parent", ".."},
    {"Dot", real_id().substr(0, 63) + "."},
    {"OneDigitShort", real_id().substr(0, 63)},
    {"OneDigitLong", real_id() + "0"},
    {"Absolute", "/" + real_id().substr(1)},
};

class UpdateRunBadChunkId : public UpdateRunFailure, public ::testing::WithParamInterface<BadChunkId> {};

TEST_P(UpdateRunBadChunkId, IsRefusedBeforeItNamesAFile) {
  const std::string bad = GetParam().id;
  Manifest manifest = testing::make_manifest(THREE_FILES, "a.bin");
  manifest.game[1].chunks[0].hash = bad;  // b.bin
  // The site holds every chunk of a.bin and c.bin, nothing under the bad id.
  auto contents = contents_of(THREE_FILES);
  contents.erase("b.bin");
  site_.publish(manifest, contents);
  testing::write_file(dirs_.staging / "x", to_bytes("not a chunk"));
  const auto staging_before = testing::tree_state(dirs_.staging);

  auto game = run();
  ASSERT_FALSE(game.ok());
  EXPECT_EQ(render_error(game.error()), "manifest names an invalid chunk id " + bad + " in b.bin");
  EXPECT_EQ(testing::tree(dirs_.game), std::vector<std::string>{});
  EXPECT_EQ(testing::tree_state(dirs_.staging), staging_before);
  EXPECT_TRUE(site_.chunks_requested_since(0).empty());
  EXPECT_TRUE(progress_.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(UpdateRun, UpdateRunBadChunkId, ::testing::ValuesIn(BAD_CHUNK_IDS),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

}  // namespace
}  // namespace quellan
