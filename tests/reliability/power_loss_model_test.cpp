// The power-loss state model (power_loss/crash_model.hpp): what a power cut
// keeps of unflushed data and unflushed names, case by case, on a tree that
// holds one folder "d" with one file "d/old".
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "crash_model.hpp"
#include "promises.hpp"

namespace quellan::power_loss {
namespace {

// Write payloads live as long as the test program: Op::data points at them.
std::span<const std::uint8_t> bytes_of(const char* text) {
  return {reinterpret_cast<const std::uint8_t*>(text), std::char_traits<char>::length(text)};
}

Op create(const char* path) { return {OpKind::Create, path, {}, 0, 0644, {}}; }
Op make_dir(const char* path) { return {OpKind::MakeDir, path, {}, 0, 0755, {}}; }
Op write(const char* path, std::int64_t offset, const char* text) {
  return {OpKind::Write, path, {}, offset, 0, bytes_of(text)};
}
Op truncate(const char* path, std::int64_t length) { return {OpKind::Truncate, path, {}, length, 0, {}}; }
Op flush_file(const char* path) { return {OpKind::FlushFile, path, {}, 0, 0, {}}; }
Op flush_dir(const char* path) { return {OpKind::FlushDir, path, {}, 0, 0, {}}; }
Op rename(const char* from, const char* to) { return {OpKind::Rename, from, to, 0, 0, {}}; }
Op unlink(const char* path) { return {OpKind::Unlink, path, {}, 0, 0, {}}; }

Tree before() {
  Tree tree;
  tree["d"] = Node{true, 0755, {}};
  tree["d/old"] = Node{false, 0644, {'O', 'L', 'D'}};
  return tree;
}

// A tree as paths and contents (nothing for a folder), for readable failures.
using Listing = std::map<std::string, std::optional<std::string>>;

Listing listing(const Tree& tree) {
  Listing out;
  for (const auto& [path, node] : tree) {
    out[path] = node.dir ? std::nullopt : std::optional(std::string(node.content.begin(), node.content.end()));
  }
  return out;
}

struct Case {
  const char* name;
  std::vector<Op> ops;
  DataFate data;
  NameFate names;
  Listing expected;
};

const std::string ZEROS(3, '\0');

// The engine's way to replace d/old: a ".part" file, written, flushed,
// renamed over the target, the folder flushed.
std::vector<Op> replace_old(bool flush_data, bool flush_folder) {
  std::vector<Op> ops{create("d/old.part"), write("d/old.part", 0, "abc")};
  if (flush_data) ops.push_back(flush_file("d/old.part"));
  ops.push_back(rename("d/old.part", "d/old"));
  if (flush_folder) ops.push_back(flush_dir("d"));
  return ops;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all{
      {"UnflushedWriteLost", {create("d/f"), write("d/f", 0, "abc"), flush_dir("d")},
       DataFate::Lost, NameFate::Kept, {{"d", {}}, {"d/old", "OLD"}, {"d/f", ""}}},
      {"UnflushedWriteZeroed", {create("d/f"), write("d/f", 0, "abc"), flush_dir("d")},
       DataFate::Zeroed, NameFate::Kept, {{"d", {}}, {"d/old", "OLD"}, {"d/f", ZEROS}}},
      {"UnflushedWriteKept", {create("d/f"), write("d/f", 0, "abc"), flush_dir("d")},
       DataFate::Kept, NameFate::Kept, {{"d", {}}, {"d/old", "OLD"}, {"d/f", "abc"}}},
      {"FlushedWriteStays", {create("d/f"), write("d/f", 0, "abc"), flush_file("d/f"), flush_dir("d")},
       DataFate::Lost, NameFate::Undone, {{"d", {}}, {"d/old", "OLD"}, {"d/f", "abc"}}},
      {"OnlyWritesBeforeTheFlushStay",
       {write("d/old", 3, "abc"), flush_file("d/old"), write("d/old", 0, "xyz")},
       DataFate::Lost, NameFate::Undone, {{"d", {}}, {"d/old", "OLDabc"}}},
      {"UnflushedWriteOverOldDataZeroed", {write("d/old", 1, "abc")},
       DataFate::Zeroed, NameFate::Kept, {{"d", {}}, {"d/old", std::string("O\0\0\0", 4)}}},
      {"UnflushedTruncationLost", {truncate("d/old", 0)},
       DataFate::Lost, NameFate::Kept, {{"d", {}}, {"d/old", "OLD"}}},
      {"UnflushedTruncationKept", {truncate("d/old", 1)},
       DataFate::Kept, NameFate::Kept, {{"d", {}}, {"d/old", "O"}}},
      {"UnsyncedRenameUndone", replace_old(true, false),
       DataFate::Kept, NameFate::Undone, {{"d", {}}, {"d/old", "OLD"}}},
      {"UnsyncedRenameKept", replace_old(true, false),
       DataFate::Lost, NameFate::Kept, {{"d", {}}, {"d/old", "abc"}}},
      {"SyncedRenameKept", replace_old(true, true),
       DataFate::Lost, NameFate::Undone, {{"d", {}}, {"d/old", "abc"}}},
      // The bug the flush before the rename prevents: the name without the data.
      {"RenameBeforeTheFlushShowsNoData", replace_old(false, true),
       DataFate::Lost, NameFate::Undone, {{"d", {}}, {"d/old", ""}}},
      {"UnsyncedUnlinkUndone", {unlink("d/old")},
       DataFate::Lost, NameFate::Undone, {{"d", {}}, {"d/old", "OLD"}}},
      {"SyncedUnlinkStays", {unlink("d/old"), flush_dir("d")},
       DataFate::Kept, NameFate::Undone, {{"d", {}}}},
      // A folder's flush makes what is in it safe, not its own name.
      {"UnsyncedFolderHidesItsFlushedFiles",
       {make_dir("d/n"), create("d/n/f"), write("d/n/f", 0, "abc"), flush_file("d/n/f"), flush_dir("d/n")},
       DataFate::Kept, NameFate::Undone, {{"d", {}}, {"d/old", "OLD"}}},
      {"SyncedFolderShowsItsFlushedFiles",
       {make_dir("d/n"), create("d/n/f"), write("d/n/f", 0, "abc"), flush_file("d/n/f"),
        flush_dir("d/n"), flush_dir("d")},
       DataFate::Lost, NameFate::Undone, {{"d", {}}, {"d/old", "OLD"}, {"d/n", {}}, {"d/n/f", "abc"}}},
      // A rename between folders is one step, safe once either is flushed.
      {"MoveSafeOnceItsTargetFolderIsFlushed",
       {make_dir("e"), flush_dir(""), rename("d/old", "e/moved"), flush_dir("e")},
       DataFate::Lost, NameFate::Undone, {{"d", {}}, {"e", {}}, {"e/moved", "OLD"}}},
      {"UnsyncedMoveUndone", {make_dir("e"), flush_dir(""), rename("d/old", "e/moved")},
       DataFate::Lost, NameFate::Undone, {{"d", {}}, {"d/old", "OLD"}, {"e", {}}}},
  };
  return all;
}

// Test listings show the case's name, not its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CrashState : public ::testing::TestWithParam<Case> {};

TEST_P(CrashState, KeepsWhatTheChoiceSays) {
  const Case& c = GetParam();
  const Tree after = crash_state(before(), c.ops, CrashChoice{c.data, c.names, 1});
  EXPECT_EQ(listing(after), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CrashState, ::testing::ValuesIn(cases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CrashStateMixed, StaysWithinWhatAFileSystemMayLeave) {
  // Over many seeds: each file ends in one of its possible states, and
  // every possible state shows up.
  const std::vector<Op> ops{create("d/f"), write("d/f", 0, "ab"), write("d/f", 2, "c"),
                            flush_dir("d"), unlink("d/old")};
  const std::set<std::optional<std::string>> f_may_be{
      "", "ab", "abc", std::string(3, '\0')};
  std::set<std::optional<std::string>> f_was;
  std::set<bool> old_was_there;
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    const Listing after = listing(crash_state(before(), ops, {DataFate::Mixed, NameFate::Mixed, seed}));
    ASSERT_TRUE(after.contains("d/f")) << "flushed creation lost, seed " << seed;
    EXPECT_TRUE(f_may_be.contains(after.at("d/f"))) << "seed " << seed;
    f_was.insert(after.at("d/f"));
    old_was_there.insert(after.contains("d/old"));
    if (after.contains("d/old")) {
      EXPECT_EQ(after.at("d/old"), "OLD");
    }
  }
  EXPECT_EQ(f_was.size(), 4u);
  EXPECT_EQ(old_was_there.size(), 2u);
}

TEST(CrashStateMixed, SameSeedSameState) {
  const std::vector<Op> ops{create("d/f"), write("d/f", 0, "abc"), unlink("d/old")};
  const CrashChoice choice{DataFate::Mixed, NameFate::Mixed, 42};
  EXPECT_EQ(crash_state(before(), ops, choice), crash_state(before(), ops, choice));
}

TEST(CrashStateErrors, AnOperationThatDoesNotFitTheTreeIsRefused) {
  const std::vector<std::vector<Op>> misfits{
      {write("d/missing", 0, "x")},
      {create("nowhere/f")},
      {create("d/old/f")},
      {flush_dir("d/old")},
      {{OpKind::Foreign, "d/x", {}, 0, 0, {}}},
  };
  for (const auto& ops : misfits) {
    SCOPED_TRACE(ops.front().path);
    EXPECT_THROW(static_cast<void>(crash_state(before(), ops, {})), std::runtime_error);
  }
}

// The promise checked on each state: old or new content, file by file.
Node file_of(const char* text) { return Node{false, 0644, Bytes(text, text + std::strlen(text))}; }

Tree game_tree(std::initializer_list<std::pair<const char*, const char*>> files) {
  Tree tree{{"g", Node{true, 0755, {}}}};
  for (const auto& [path, text] : files) tree[path] = file_of(text);
  return tree;
}

struct PromiseCase {
  const char* name;
  Tree state;
  std::vector<std::string> broken;
};

TEST(OldOrNew, HoldsForOldOrNewContentOnly) {
  // g/a changes, g/drop goes, g/add comes; x lies outside the promise.
  const Tree before = game_tree({{"g/a", "A1"}, {"g/drop", "D"}, {"x", "X"}});
  const Tree after = game_tree({{"g/a", "A2"}, {"g/add", "N"}, {"x", "X"}});
  const PromiseCase cases[] = {
      {"AllOld", before, {}},
      {"AllNew", after, {}},
      {"MixedWithLeftovers", game_tree({{"g/a", "A2"}, {"g/drop", "D"}, {"g/a.part", "A"}, {"x", "?"}}), {}},
      {"ChangedFileMissing", game_tree({{"g/drop", "D"}}), {"g/a is missing"}},
      {"ChangedFileHalfWritten", game_tree({{"g/a", "A"}}),
       {"g/a holds 1 bytes that are neither its old nor its new content"}},
      {"AddedFileEmpty", game_tree({{"g/a", "A1"}, {"g/add", ""}}),
       {"g/add holds 0 bytes that are neither its old nor its new content"}},
      {"DroppedFileDamaged", game_tree({{"g/a", "A1"}, {"g/drop", "DD"}}),
       {"g/drop holds 2 bytes that are neither its old nor its new content"}},
      {"FolderInAFilesPlace", [] {
         Tree tree = game_tree({});
         tree["g/a"] = Node{true, 0755, {}};
         return tree;
       }(),
       {"g/a is a folder"}},
  };
  for (const PromiseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(old_or_new(before, after, c.state, "g"), c.broken);
  }
}

// A ".part" left by an earlier run is no game file, whatever a cut leaves in
// it or whether the run removes it.
TEST(OldOrNew, JudgesNoPartFileLeftBefore) {
  const Tree before = game_tree({{"g/a", "A1"}, {"g/a.part", "A2 half"}});
  const Tree after = game_tree({{"g/a", "A2"}});
  EXPECT_EQ(old_or_new(before, after, game_tree({{"g/a", "A1"}, {"g/a.part", "zeros"}}), "g"),
            std::vector<std::string>{});
  EXPECT_EQ(old_or_new(before, after, after, "g"), std::vector<std::string>{});
}

}  // namespace
}  // namespace quellan::power_loss
