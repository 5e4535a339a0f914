// Update runs that fail: each failure as the player reads it (render_error),
// and what the run has or has not changed on disk by then.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/manifest_limits.hpp"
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

// Each file has its own seed, so no content repeats. Manifest entries follow this order, and tests
// below rely on it: game[0] is a.bin and game[1] is b.bin.
const SiteFiles THREE_FILES = {
    {"a.bin", {seeded_bytes(600'000, 11), false}},
    {"b.bin", {seeded_bytes(700'000, 12), false}},
    {"c.bin", {seeded_bytes(800'000, 13), true}},
};

// Drops the executable flags, which a ready-made manifest already carries; publishing one needs
// just the bytes for each path.
std::map<std::string, Bytes> contents_of(const SiteFiles& files) {
  std::map<std::string, Bytes> contents;
  for (const auto& [path, file] : files) contents[path] = file.content;
  return contents;
}

class UpdateRunFailure : public testing::UpdateRunTest {};

// Failures found before the synchronisation changes anything: the install
// that was there stays exactly as it was.
struct EarlyFailure {
  // Becomes the last part of the test's name, so it must be unique within its table and made of
  // letters and digits.
  const char* name;
  // Sets the site up; may return another fetcher to run with.
  std::function<std::unique_ptr<Fetcher>(testing::ServedSite&)> prepare;
  std::string error;  // "URL" stands for the manifest's URL
};

// The table is built at program start, but each `prepare` runs inside its own test, when that
// test's site exists. A null fetcher means the fixture's own is used.
const EarlyFailure EARLY_FAILURES[] = {
    {"SiteUnreachable",
     [](testing::ServedSite&) {
       // The port is looked up when the test runs, not when the table is built, which leaves less
       // time for something else to start listening on it.
       return std::make_unique<Fetcher>(Site::from_text("http://127.0.0.1:" + std::to_string(test::unused_port())));
     },
     "fetching URL: connection failed"},
    {"NoManifest", [](testing::ServedSite&) { return nullptr; }, "fetching URL: http status: 404"},
    {"ManifestIsNoJson",
     [](testing::ServedSite& site) {
       // The text stops after its 16th character, the comma, which is where the expected message
       // puts the error.
       site.server().put(site.manifest_path(), "{\"version\": \"1\",");
       return nullptr;
     },
     "parsing the manifest: EOF while parsing a value at line 1 column 16"},
    {"ManifestOverTheBodyLimit",
     [](testing::ServedSite& site) {
       // One byte over the limit is enough. Spaces are no JSON either, so the expected message
       // also shows that the size is checked before the text is parsed. That message spells the
       // limit out and has to change with it.
       site.server().put(site.manifest_path(), std::string(BODY_LIMIT + 1, ' '));
       return nullptr;
     },
     "the response body is larger than request limit: 10485760"},
    {"PathLeavesTheGameDirectory",
     [](testing::ServedSite& site) {
       SiteFiles files = THREE_FILES;
       // The other three files are sound, so one bad path must be enough to refuse the whole
       // manifest.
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
  // The snapshot covers the whole data folder, not just the game, so a staging folder left behind
  // would show up as a difference.
  const auto before = testing::tree_state(data_.path());
  const std::unique_ptr<Fetcher> other = GetParam().prepare(site_);
  // `other` owns the row's fetcher and lives to the end of the test, so the reference stays valid
  // during the run.
  const Fetcher& fetcher = other ? *other : fetcher_;

  auto game = run(fetcher);
  ASSERT_FALSE(game.ok());
  std::string expected = GetParam().error;
  // The address is taken from the fetcher in use, since a row may bring one with another port.
  // Just the first "URL" is replaced, and rows without it are compared as they stand.
  if (const auto at = expected.find("URL"); at != std::string::npos) {
    expected.replace(at, 3, fetcher.download_base() + "/" + manifest_location(CURRENT_PLATFORM));
  }
  EXPECT_EQ(render_error(game.error()), expected);
  // The site's lock file, which a run may have made beside the game folder,
  // is no part of the install.
  auto after = testing::tree_state(data_.path());
  after.erase(std::string(SITE_LOCK_FILE));
  EXPECT_EQ(after, before);
  // No progress report and no chunk request: the run ended before its download phase began.
  EXPECT_TRUE(progress_.calls().empty());
  EXPECT_TRUE(site_.chunks_requested_since(0).empty());
}

INSTANTIATE_TEST_SUITE_P(UpdateRun, UpdateRunEarlyFailure, ::testing::ValuesIn(EARLY_FAILURES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

// Manifests that could not be installed soundly: refused, with a line naming
// the entry, before the game directory is created or anything is fetched.
void publish_changed(testing::ServedSite& site, const std::function<void(Manifest&)>& change) {
  // Starts from a sound manifest so that `change` is the one thing wrong with it. The published
  // contents stay those of THREE_FILES, so a refusal cannot come from missing content.
  Manifest manifest = testing::make_manifest(THREE_FILES, "a.bin");
  change(manifest);
  site.publish(manifest, contents_of(THREE_FILES));
}

// Adds an entry for b.bin's content under `path`.
void add_path(Manifest& manifest, const std::string& path) {
  // A copy of b.bin's entry keeps its size, hash and chunks consistent, which leaves the path as
  // the only possible reason to refuse it.
  FileEntry entry = manifest.game.at(1);
  entry.path = path;
  manifest.game.push_back(std::move(entry));
}

EarlyFailure refused_when_listing(const char* name, std::vector<std::string> paths,
                                  std::string error) {
  // The row outlives this call, so the lambda keeps its own copy of `paths`. The inner lambda may
  // capture by reference because it is called before publish_changed returns.
  return {name,
          [paths](testing::ServedSite& site) {
            publish_changed(site, [&](Manifest& m) {
              for (const std::string& path : paths) add_path(m, path);
            });
            return std::unique_ptr<Fetcher>();
          },
          std::move(error)};
}

// Globals in one file are initialised from top to bottom, so these values must stay below
// THREE_FILES and above the table that uses them. B_SIZE is "700000".
const std::string B_SIZE = std::to_string(THREE_FILES.at("b.bin").content.size());
const std::size_t PATH_BYTES = MANIFEST_LIMITS.path_bytes;
const std::size_t COMPONENTS = MANIFEST_LIMITS.path_components;
const std::string TOO_DEEP = [] {
  std::string path;
  // COMPONENTS folders and the final "f" make COMPONENTS + 1 components, one too many. At two
  // bytes a folder the path also has to fit within PATH_BYTES, or it would break two rules at
  // once.
  for (std::size_t i = 0; i < COMPONENTS; ++i) path += "d/";
  return path + "f";
}();

// One file of `chunks` tiny chunk references, written by hand: the
// publisher's form would not fit the body limit.
constexpr std::string_view TINY_CHUNK = R"(["",1])";

// The file's size is given as the number of chunks because each tiny chunk claims one byte. The
// sum therefore agrees with the size, and the number of chunks is all that is wrong.
std::string chunks_manifest_head(std::size_t chunks) {
  return R"({"version":"1","launcher":["l","",0,false,[]],"executable":"f","game":[["f","",)" +
         std::to_string(chunks) + ",false,[";
}

std::string manifest_with_chunks(std::size_t chunks) {
  std::string text = chunks_manifest_head(chunks);
  for (std::size_t i = 0; i < chunks; ++i) {
    if (i > 0) text += ',';
    text += TINY_CHUNK;
  }
  // Closes what the head opened, from the inside out: the chunk list, the file's entry, the game
  // list and the whole object.
  return text + "]]]}";
}

// The column of the comma before the last chunk (columns count from 1).
std::size_t column_before_last_chunk(std::size_t chunks) {
  // A tiny chunk takes 6 characters and its comma one more. With 2 chunks the comma stands 1 * 7
  // characters after the head, at column head + 7. The head's own length varies with the digits of
  // `chunks`, so it is built again with the same number.
  return chunks_manifest_head(chunks).size() + (chunks - 1) * (TINY_CHUNK.size() + 1);
}

// Unlike the early failures, these texts are compared as they stand, with no "URL" replaced. Where
// two entries clash, the message names both: "x//y.bin" and "x/./y.bin" both come down to x/y.bin,
// and the later one is reported against the earlier. An overlong path is cut to its first 64
// characters in the message.
const EarlyFailure UNSOUND_MANIFESTS[] = {
    refused_when_listing("EmptyPath", {""}, "manifest path  names a folder, not a file"),
    refused_when_listing("PathEndsInSeparator", {"e/f/"},
                         "manifest path e/f/ names a folder, not a file"),
    refused_when_listing("PathEndsInDot", {"g/."}, "manifest path g/. names a folder, not a file"),
    refused_when_listing("SameFileSpelledTwoWays", {"x//y.bin", "x/./y.bin"},
                         "manifest path x/./y.bin names the same file as x//y.bin"),
    refused_when_listing("FileThatIsAlsoAFolder", {"b.bin/inner.bin"},
                         "manifest path b.bin is a file and also a folder of b.bin/inner.bin"),
    refused_when_listing("PathPlusPart", {"c.bin.part"},
                         "manifest path c.bin.part is in the way of the temporary file of c.bin"),
    refused_when_listing("PathPastTheByteLimit", {std::string(PATH_BYTES + 1, 'p')},
                         "manifest path " + std::string(64, 'p') + "... is longer than " +
                             std::to_string(PATH_BYTES) + " bytes"),
    refused_when_listing("PathPastTheComponentLimit", {TOO_DEEP},
                         "manifest path " + TOO_DEEP + " has more than " +
                             std::to_string(COMPONENTS) + " components"),
    {"ChunksThatDoNotAddUp",
     [](testing::ServedSite& site) {
       // The chunks still add up to 700000 bytes while the entry now claims 700001, so being off
       // by a single byte must be noticed.
       publish_changed(site, [](Manifest& m) { m.game[1].size += 1; });
       return std::unique_ptr<Fetcher>();
     },
     "b.bin: its chunks add up to " + B_SIZE + " bytes, its size is " +
         std::to_string(std::stoull(B_SIZE) + 1)},
    // One chunk listed over and over, far past the file's size.
    {"OneChunkRepeatedPastTheSize",
     [](testing::ServedSite& site) {
       publish_changed(site, [](Manifest& m) {
         m.game[0].chunks.assign(1000, m.game[0].chunks[0]);
       });
       return std::unique_ptr<Fetcher>();
     },
     "a.bin: its chunks add up to " +
         std::to_string(1000 * testing::make_manifest(THREE_FILES, "a.bin").game[0].chunks[0].size) +
         " bytes, its size is " + std::to_string(THREE_FILES.at("a.bin").content.size())},
    {"ChunksOfAFilePastTheLimit",
     [](testing::ServedSite& site) {
       // One chunk more than a file may have. The text goes straight to the server, and at 7 bytes
       // a chunk it must stay below BODY_LIMIT, or the size of the response would be refused
       // first.
       const std::string text = manifest_with_chunks(MANIFEST_LIMITS.file_chunks + 1);
       site.server().put(site.manifest_path(), text);
       return std::unique_ptr<Fetcher>();
     },
     "parsing the manifest: more than " + std::to_string(MANIFEST_LIMITS.file_chunks) +
         " chunks in one file at line 1 column " +
         std::to_string(column_before_last_chunk(MANIFEST_LIMITS.file_chunks + 1))},
};

class UpdateRunUnsoundManifest : public UpdateRunFailure,
                                 public ::testing::WithParamInterface<EarlyFailure> {};

TEST_P(UpdateRunUnsoundManifest, IsRefusedBeforeAnythingIsWritten) {
  // The rows of this table return no fetcher of their own, so the result is dropped and both runs
  // use the fixture's.
  static_cast<void>(GetParam().prepare(site_));

  // The first run meets an empty data folder and the second an existing install; the same manifest
  // must be refused with the same words in both.
  auto fresh = run();
  ASSERT_FALSE(fresh.ok());
  EXPECT_EQ(render_error(fresh.error()), GetParam().error);
  // Not even the lock file may appear, so the manifest has to be checked before the site is
  // locked.
  EXPECT_TRUE(fs::is_empty(data_.path())) << "the run created a directory";

  testing::write_file(dirs_.game / "a.bin", to_bytes("an old a.bin"));
  testing::write_file(dirs_.game / "stray.txt", to_bytes("unlisted"));
  const auto before = testing::tree_state(data_.path());
  auto installed = run();
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(render_error(installed.error()), GetParam().error);
  // No lock file is taken out of the comparison here, unlike in the early failures, because these
  // runs must end before making one.
  EXPECT_EQ(testing::tree_state(data_.path()), before);
  // Both checks cover the two runs together, as nothing resets the records in between.
  EXPECT_TRUE(progress_.calls().empty());
  EXPECT_TRUE(site_.chunks_requested_since(0).empty());
}

INSTANTIATE_TEST_SUITE_P(UpdateRun, UpdateRunUnsoundManifest, ::testing::ValuesIn(UNSOUND_MANIFESTS),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

// The default site's launcher entry is checked with the game's, before the
// running launcher is even read.
TEST_F(UpdateRunFailure, DefaultSitesLauncherWhoseChunksDoNotAddUpIsRefusedFirst) {
  const Bytes other = seeded_bytes(300'000, 21);
  FileEntry launcher = FileEntry::from_bytes("quellan-launcher", other, true);
  // The chunks add up to 300000 bytes and the entry now claims 300001.
  launcher.size += 1;
  // Nor does the hash match: no run may ever install it over this program.
  launcher.hash = chunk_id(to_bytes("not this launcher"));
  auto contents = contents_of(THREE_FILES);
  // The launcher's bytes are published too, so the refusal cannot come from a chunk the site
  // lacks.
  contents[launcher.path] = other;
  site_.publish(testing::make_manifest(THREE_FILES, "a.bin", launcher), contents);
  // Naming a launcher makes this a run of the default site, so the manifest's launcher entry
  // counts as well.
  dirs_.launcher = data_ / "launcher";

  auto game = run();
  ASSERT_FALSE(game.ok());
  EXPECT_EQ(render_error(game.error()), "quellan-launcher: its chunks add up to " +
                                            std::to_string(other.size()) + " bytes, its size is " +
                                            std::to_string(other.size() + 1));
  EXPECT_TRUE(fs::is_empty(data_.path()));
  EXPECT_TRUE(site_.chunks_requested_since(0).empty());
}

// The early failure of the same kind starts from an existing install; this one starts from nothing
// and must leave nothing, neither folders nor a lock file.
TEST_F(UpdateRunFailure, SiteUnreachableCreatesNoDirectory) {
  const Fetcher unreachable(Site::from_text("http://127.0.0.1:" + std::to_string(test::unused_port())));
  auto game = run(unreachable);
  ASSERT_FALSE(game.ok());
  EXPECT_TRUE(fs::is_empty(data_.path()));
}

TEST_F(UpdateRunFailure, FileWhoseChunksMissItsHashStopsTheRunBeforePruning) {
  Manifest manifest = testing::make_manifest(THREE_FILES, "a.bin");
  // Sizes and chunks stay right, so the manifest passes its checks and the chunks download. The
  // fault shows only when b.bin is put together and its whole content is hashed.
  manifest.game[1].hash = chunk_id(to_bytes("some other content"));  // b.bin
  site_.publish(manifest, contents_of(THREE_FILES));
  // Pruning would delete this unlisted file, so finding it afterwards proves that the run stopped
  // before that step.
  testing::write_file(dirs_.game / "stray.txt", to_bytes("unlisted"));

  auto game = run();
  ASSERT_FALSE(game.ok());
  EXPECT_EQ(render_error(game.error()), "b.bin doesn't match its manifest");
  // The three files are placed together or not at all, so none is in
  // place; no pruning. Their ".part"s stay: every chunk in them is right.
  EXPECT_EQ(testing::tree(dirs_.game),
            (std::vector<std::string>{"a.bin.part", "b.bin.part", "c.bin.part", "stray.txt"}));
}

TEST_F(UpdateRunFailure, MissingExecutableFailsAfterACompleteSync) {
  // The manifest names an executable that is not among its files. This is noticed last, so the run
  // still fails, but with the install already updated.
  site_.publish(THREE_FILES, "bin/missing");
  testing::write_file(dirs_.game / "stray.txt", to_bytes("unlisted"));

  auto game = run();
  ASSERT_FALSE(game.ok());
  EXPECT_EQ(render_error(game.error()), "manifest has no file bin/missing");
  // stray.txt is gone and the three files are in place, so both the placing and the pruning were
  // finished before the error.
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
  // Goes into the manifest as it is and is expected back unchanged in the error message.
  std::string id;
};

std::string real_id() { return chunk_id(to_bytes("any chunk")); }

std::string upper_case(std::string id) {
  // std::toupper is undefined for negative values, and a plain char can be negative, hence the
  // cast to unsigned char first.
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return id;
}

// A real id has 64 lower-case hex digits. Most rows keep that length, so that a check of the
// length alone would let them through: "../" replaces three digits, "/x" the last two, and "." or
// "/" a single one. The two OneDigit rows have 63 and 65 characters, and ".." has 2.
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
  // The chunk's size is left alone, so the sum still agrees with the file's size and the id is the
  // only fault.
  manifest.game[1].chunks[0].hash = bad;  // b.bin
  // The site holds every chunk of a.bin and c.bin, nothing under the bad id.
  auto contents = contents_of(THREE_FILES);
  contents.erase("b.bin");
  site_.publish(manifest, contents);
  // Gives the staging folder something to lose: the refused run may neither clear this file away
  // nor add a chunk next to it.
  testing::write_file(dirs_.staging / "x", to_bytes("not a chunk"));
  const auto staging_before = testing::tree_state(dirs_.staging);

  auto game = run();
  ASSERT_FALSE(game.ok());
  EXPECT_EQ(render_error(game.error()), "manifest names an invalid chunk id " + bad + " in b.bin");
  // a.bin comes before the bad entry and is sound, yet it must not be written either: the ids of
  // all files are checked before the first file is touched.
  EXPECT_EQ(testing::tree(dirs_.game), std::vector<std::string>{});
  EXPECT_EQ(testing::tree_state(dirs_.staging), staging_before);
  EXPECT_TRUE(site_.chunks_requested_since(0).empty());
  EXPECT_TRUE(progress_.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(UpdateRun, UpdateRunBadChunkId, ::testing::ValuesIn(BAD_CHUNK_IDS),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

}  // namespace
}  // namespace quellan
