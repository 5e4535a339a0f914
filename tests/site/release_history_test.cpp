// The release history: copy names that sort and never collide, the order of
// a platform's releases, and which manifest a publish keeps, on small
// generated sites.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/file_reader.hpp"
#include "files/write_atomic.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/manifest_writer.hpp"
#include "release_history.hpp"
#include "scratch_dir.hpp"
#include "site_paths.hpp"

namespace quellan::site {
namespace {

namespace fs = std::filesystem;

// A view, not a copy: the text must outlive the span. A temporary string passed within a call
// lives until that full expression ends, which is long enough for the calls here.
std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A hash in chunk id form, different for each seed.
std::string hash_of(const std::string& seed) { return chunk_id(as_bytes(seed)); }

// A manifest document of release `version`.
std::string manifest_text(const std::string& version) {
  Manifest manifest;
  manifest.version = version;
  manifest.executable = "bin/game";
  // The program's content depends on the version too, so two versions differ in their file entries
  // as well as in the version field.
  const std::string program = "program of " + version;
  manifest.game.push_back(FileEntry::from_bytes("bin/game", as_bytes(program), true));
  manifest.launcher = FileEntry::from_bytes("quellan-launcher", as_bytes(std::string("launcher")), true);
  return write_manifest(manifest);
}

TEST(ReleaseCopyName, HoldsTheSequenceAndHashAndReadsBack) {
  const std::string hash = hash_of("a");
  struct Row {
    std::uint64_t sequence;
    std::string digits;
  };
  // Eight digits is a minimum width, not a limit: 99,999,999 fills it exactly, 100,000,000 takes
  // nine digits, and the largest 64-bit value is written in full.
  const Row rows[] = {{1, "00000001"}, {10, "00000010"}, {99'999'999, "99999999"},
                      {100'000'000, "100000000"}, {UINT64_MAX, std::to_string(UINT64_MAX)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.digits);
    const std::string name = release_copy_name(row.sequence, hash);
    EXPECT_EQ(name, row.digits + "-" + hash + ".json");
    // Parsing must give back both parts, because a listing has to recover sequence and hash from
    // the name.
    const std::optional<Release> parsed = parse_release_copy_name(name);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->sequence, row.sequence);
    EXPECT_EQ(parsed->hash, hash);
  }
  // Fewer digits than the padding still name a copy.
  EXPECT_EQ(parse_release_copy_name("7-" + hash + ".json")->sequence, 7u);
}

TEST(ReleaseCopyName, IgnoresEveryOtherName) {
  const std::string hash = hash_of("a");
  std::string upper = hash;
  // The hash must contain a letter, or the upper-case form would equal the valid one. The cast
  // matters because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Each name breaks one rule: text before or after the pattern, sequence zero, missing or signed
  // digits, an upper-case or shortened hash, a wrong separator or a wrong extension. The last
  // number is UINT64_MAX plus one, which must be rejected and not wrap to zero.
  const std::vector<std::string> names = {
           std::string(), "README", "00000001-" + hash + ".json.part", "00000000-" + hash + ".json",
           "-" + hash + ".json", "x1-" + hash + ".json", "+1-" + hash + ".json",
           "00000001-" + upper + ".json", "00000001-" + hash.substr(1) + ".json",
           "00000001_" + hash + ".json", "00000001-" + hash + ".sig", "00000001-" + hash,
           "18446744073709551616-" + hash + ".json"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(parse_release_copy_name(name).has_value());
  }
}

// The current manifest is left out only when the newest copy has its hash. With copies r1 and r2,
// a current r2 adds nothing, but a current r1 goes to the end, so r1 appears twice: an older match
// does not count.
TEST(ReleaseOrder, PutsTheCurrentManifestAfterTheCopiesOnce) {
  // The seed doubles as the path, so the resulting order can be read back as seeds. The current
  // release carries sequence 0, a number no copy name can hold.
  const auto release = [](std::uint64_t sequence, const std::string& seed) {
    return Release{sequence, hash_of(seed), fs::path(seed)};
  };
  struct Row {
    std::string name;
    std::vector<Release> copies;
    std::optional<Release> current;
    std::vector<std::string> order;  // the seeds, oldest first
  };
  const Row rows[] = {
      {"nothing", {}, std::nullopt, {}},
      {"a site from before copies were kept", {}, release(0, "r1"), {"r1"}},
      {"copies only", {release(1, "r1"), release(2, "r2")}, std::nullopt, {"r1", "r2"}},
      {"copies and the current one", {release(1, "r1"), release(2, "r2")}, release(0, "r3"),
       {"r1", "r2", "r3"}},
      {"a newest copy of the current one", {release(1, "r1"), release(2, "r2")}, release(0, "r2"),
       {"r1", "r2"}},
      {"an older release published again", {release(1, "r1"), release(2, "r2")}, release(0, "r1"),
       {"r1", "r2", "r1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> order;
    for (const Release& r : release_order(row.copies, row.current)) order.push_back(r.path.string());
    EXPECT_EQ(order, row.order);
  }
}

// Uses the scratch directory as the site root. GoogleTest builds a new fixture for each test, so
// no copies carry over between tests, though rows looping inside one test share the site.
class KeepCurrentRelease : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(manifest_file(site(), platform).parent_path()); }
  [[nodiscard]] const fs::path& site() const { return dir_.path(); }

  void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // A failed assertion here returns from this helper only; the calling test continues.
    ASSERT_TRUE(write_atomic(path, as_bytes(text)).ok());
  }
  void serve(const std::string& text) { write(manifest_file(site(), platform), text); }
  // Names the copy by the hash of its own text, as keep_current_release does, so that a copy and a
  // served manifest with equal bytes are recognised as the same release.
  void add_copy(std::uint64_t sequence, const std::string& text) {
    write(release_dir(site(), platform) / release_copy_name(sequence, chunk_id(as_bytes(text))), text);
  }
  // The names in releases/, sorted.
  [[nodiscard]] std::vector<std::string> copies() const {
    std::vector<std::string> names;
    Result<std::vector<Release>> listed = list_release_copies(site(), platform);
    // An ASSERT macro cannot be used in a function that returns a value, so a failure is recorded
    // here and the list is read only if there is one.
    EXPECT_TRUE(listed.ok());
    if (listed) {
      for (const Release& r : *listed) names.push_back(r.path.filename().string());
    }
    return names;
  }

  const Platform platform = Platform::WindowsX86_64;

 private:
  testing::ScratchDir dir_;
};

TEST_F(KeepCurrentRelease, CopiesTheReplacedManifestByteForByte) {
  const std::string r1 = manifest_text("1");
  serve(r1);
  const Result<std::optional<fs::path>> kept = keep_current_release(site(), platform, as_bytes(manifest_text("2")));
  ASSERT_TRUE(kept.ok()) << render_error(kept.error());
  ASSERT_TRUE(kept->has_value());
  // With no copies yet the sequence starts at 1, and the hash is that of the replaced manifest,
  // not of the next one. The double dereference goes through the Result and then the optional.
  EXPECT_EQ(**kept, release_dir(site(), platform) / release_copy_name(1, chunk_id(as_bytes(r1))));
  const Result<std::vector<std::uint8_t>> bytes = read_whole_file(**kept, UINT64_MAX);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), r1);
}

// Having nothing to keep is a success with an empty optional, not an error. That includes a served
// manifest that does not parse: it is passed over, and the publish is not stopped.
TEST_F(KeepCurrentRelease, KeepsNothingWhenThereIsNoReleaseToKeep) {
  struct Row {
    std::string name;
    std::optional<std::string> served;  // nothing: no manifest
    std::vector<std::string> earlier;   // copies present, oldest first
    std::string next;
  };
  const std::string r1 = manifest_text("1");
  const std::string r2 = manifest_text("2");
  const Row rows[] = {
      {"the first release", std::nullopt, {}, r1},
      {"the same release again", r1, {}, r1},
      {"a current manifest that does not parse", std::string("{\"version\":"), {}, r1},
      {"a newest copy that holds the current one", r2, {r1, r2}, manifest_text("3")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one site, so copies and manifest are cleared first. Both calls accept a path
    // that does not exist, as in the first row.
    fs::remove_all(release_dir(site(), platform));
    fs::remove(manifest_file(site(), platform));
    if (row.served) serve(*row.served);
    // Sequences start at 1 because a copy name with sequence 0 is not recognised.
    for (std::size_t i = 0; i < row.earlier.size(); ++i) add_copy(i + 1, row.earlier[i]);
    const std::vector<std::string> before = copies();
    const Result<std::optional<fs::path>> kept = keep_current_release(site(), platform, as_bytes(row.next));
    ASSERT_TRUE(kept.ok()) << render_error(kept.error());
    EXPECT_FALSE(kept->has_value());
    // Comparing the names also catches a copy that was written or removed without being reported.
    EXPECT_EQ(copies(), before);
  }
}

TEST_F(KeepCurrentRelease, TakesTheSequenceAfterTheHighestEvenAfterGaps) {
  const std::string r1 = manifest_text("1");
  const std::string r2 = manifest_text("2");
  // Copies 3 and 7 are left (gc removed the others); release 1 is served
  // again, so it is kept again, as the newest.
  add_copy(3, r1);
  add_copy(7, r2);
  serve(r1);
  const Result<std::optional<fs::path>> kept = keep_current_release(site(), platform, as_bytes(manifest_text("3")));
  ASSERT_TRUE(kept.ok()) << render_error(kept.error());
  ASSERT_TRUE(kept->has_value());
  // The next number is the highest plus one, 7 + 1 = 8. Counting the copies would give 2 + 1 = 3,
  // which is taken. Copy 3 already holds r1, but only the newest copy is compared, so r1 is kept
  // again.
  EXPECT_EQ(kept->value().filename(), release_copy_name(8, chunk_id(as_bytes(r1))));
  EXPECT_EQ(copies(), (std::vector<std::string>{release_copy_name(3, chunk_id(as_bytes(r1))),
                                                release_copy_name(7, chunk_id(as_bytes(r2))),
                                                release_copy_name(8, chunk_id(as_bytes(r1)))}));
}

TEST_F(KeepCurrentRelease, ReportsAReleasesFolderItCannotList) {
  serve(manifest_text("1"));
  // Puts a regular file at the folder's own path, so that listing it fails even though the path
  // exists.
  write(release_dir(site(), platform), "a file where the folder goes");
  const Result<std::optional<fs::path>> kept = keep_current_release(site(), platform, as_bytes(manifest_text("2")));
  ASSERT_FALSE(kept.ok());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // reason after the colon is left open.
  EXPECT_EQ(render_error(kept.error()).rfind("cannot list " + release_dir(site(), platform).string() + ": ", 0), 0u)
      << render_error(kept.error());
}

}  // namespace
}  // namespace quellan::site
