// The power-loss state model (power_loss/crash_model.hpp): what a power cut
// keeps of unflushed data and unflushed names, case by case, on a tree that
// holds one folder "d" with one file "d/old".
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "crash_model.hpp"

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

}  // namespace
}  // namespace quellan::power_loss
