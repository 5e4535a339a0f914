/*
 * Checks how a manifest path is judged and joined to an install directory, under both the Windows
 * and the slash-only rules. Two tables of paths with their expected verdicts feed one shared
 * check, which asks the predicate first and then compares the join's text or error message. The
 * rules are passed as an argument, so both tables run on every platform. The remaining tests cover
 * the shape of the joined path, unusual bases, UTF-8 names, and the file entry's own method, which
 * has to agree with the join under the build's native rules.
 */
#include "patch/src/path_safety.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "patch/src/manifest.hpp"

namespace quellan {
namespace {

using namespace std::string_literals;

const std::filesystem::path BASE = "/install/game";
// The preferred separator is a wide character on Windows, so it is narrowed here to be usable in
// std::string comparisons.
const std::string SEPARATOR(1, static_cast<char>(std::filesystem::path::preferred_separator));

// `text` with each "/" written as this platform's preferred separator, as a
// join writes the manifest path it appends.
std::string preferred(std::string text) {
  for (char& c : text) {
    if (c == '/') c = SEPARATOR[0];
  }
  return text;
}

// The path is a std::string so that a row can carry an embedded NUL.
struct PathCase {
  std::string path;
  bool accepted;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a row, so it has to stay
// in the namespace of PathCase.
void PrintTo(const PathCase& row, std::ostream* out) {
  *out << '"' << row.path << '"' << (row.accepted ? " accepted" : " refused");
}

// Checks one row through the public join: an accepted path is the base, one
// separator and the manifest path as written but for its "/" (the platform's
// own separator); a refused one is the single
// path-safety message.
void expect_join(const PathCase& row, PathRules rules) {
  // The predicate and the join are held to the same verdict, so a caller may use either.
  EXPECT_EQ(is_plain_relative_path(row.path, rules), row.accepted);
  Result<std::filesystem::path> joined = join_manifest_path(BASE, row.path, rules);
  if (row.accepted) {
    ASSERT_TRUE(joined.ok()) << render_error(joined.error());
    // Text is compared here because path equality ignores repeated separators. The row "a//b" has
    // to keep both, and the empty row has to give the base followed by one separator.
    EXPECT_EQ(joined->string(), BASE.string() + SEPARATOR + preferred(row.path));
  } else {
    ASSERT_FALSE(joined.ok());
    // A single link means the refusal carries no added context, so the rendered text below is the
    // whole message.
    EXPECT_EQ(joined.error().links().size(), 1u);
    // The path as written, a NUL in it shown as \0.
    std::string shown;
    for (const char c : row.path) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    EXPECT_EQ(render_error(joined.error()), "manifest path " + shown + " leaves the install directory");
  }
}

class WindowsPathRules : public testing::TestWithParam<PathCase> {};

TEST_P(WindowsPathRules, JoinsPlainPathsAndRefusesTheRest) {
  expect_join(GetParam(), PathRules::Windows);
}

// A drive prefix is one letter and a colon at the very start, so "ab:c", "1:a" and "a/C:b" pass
// while "C:a" does not. A "." component is refused only in first place: "a/./b" passes, "./a" does
// not. The s suffix keeps the NUL in the last two rows; without it "a/b\0" would shrink to "a/b",
// which is accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsPathRules,
    testing::Values(
        PathCase{"a/b/c.bin", true}, PathCase{"a\\b\\c.bin", true}, PathCase{"a/b\\c.bin", true},
        PathCase{"a//b", true}, PathCase{"a\\\\b", true}, PathCase{"a/./b", true},
        PathCase{"a/.", true}, PathCase{"a/", true}, PathCase{"a\\", true}, PathCase{"", true},
        PathCase{"...", true}, PathCase{".../x", true}, PathCase{"..a", true},
        PathCase{"a..", true}, PathCase{".hidden/x", true}, PathCase{"ab:c", true},
        PathCase{"1:a", true}, PathCase{"a/C:b", true},
        PathCase{"../x", false}, PathCase{"..\\x", false}, PathCase{"..", false},
        PathCase{"a/../b", false}, PathCase{"a\\..\\b", false}, PathCase{"a/..", false},
        PathCase{"a\\..", false}, PathCase{"a/../", false},
        PathCase{"./a", false}, PathCase{".\\a", false}, PathCase{".", false},
        PathCase{"./", false}, PathCase{".//a", false},
        PathCase{"/a", false}, PathCase{"\\a", false}, PathCase{"/", false},
        PathCase{"C:a", false}, PathCase{"c:/a", false}, PathCase{"C:\\a", false},
        PathCase{"z:", false},
        PathCase{"\\\\server\\share\\a", false}, PathCase{"//server/share/a", false},
        PathCase{"\\\\?\\C:\\a", false}, PathCase{"\\\\.\\device", false},
        PathCase{"..\0x"s, false}, PathCase{"a/b\0"s, false}));

class SlashOnlyPathRules : public testing::TestWithParam<PathCase> {};

TEST_P(SlashOnlyPathRules, JoinsPlainPathsAndRefusesTheRest) {
  expect_join(GetParam(), PathRules::SlashOnly);
}

// Several rows reverse their Windows verdict. Here "a\..\b" is one six-character name with no ".."
// component, and "C:a" is a plain name. "//server/share" is still refused, since it starts with a
// slash.
INSTANTIATE_TEST_SUITE_P(
    Table, SlashOnlyPathRules,
    testing::Values(
        PathCase{"a/b/c.bin", true}, PathCase{"a//b", true}, PathCase{"a/./b", true},
        PathCase{"a/", true}, PathCase{"", true}, PathCase{"...", true},
        PathCase{".hidden", true},
        // "\" is an ordinary character and there are no drive or UNC prefixes.
        PathCase{"a\\b\\c.bin", true}, PathCase{"a\\..\\b", true}, PathCase{"..\\x", true},
        PathCase{".\\a", true}, PathCase{"\\a", true}, PathCase{"\\\\server\\share", true},
        PathCase{"C:a", true}, PathCase{"c:/a", true},
        PathCase{"../x", false}, PathCase{"..", false}, PathCase{"a/../b", false},
        PathCase{"a/..", false}, PathCase{"./a", false}, PathCase{".", false},
        PathCase{"./", false}, PathCase{"/a", false}, PathCase{"//server/share", false},
        PathCase{"..\0/x"s, false}));

TEST(ManifestPathJoin, NoSeparatorIsDoubledOrAddedToAnEmptyBase) {
  for (PathRules rules : {PathRules::Windows, PathRules::SlashOnly}) {
    Result<std::filesystem::path> with_trailing = join_manifest_path("/install/game/", "a/b", rules);
    ASSERT_TRUE(with_trailing.ok());
    EXPECT_EQ(with_trailing->string(), "/install/game/" + preferred("a/b"));

    // A separator added to an empty base would turn "a/b" into the rooted "/a/b", which the
    // relative check below guards against.
    Result<std::filesystem::path> empty_base = join_manifest_path("", "a/b", rules);
    ASSERT_TRUE(empty_base.ok());
    EXPECT_EQ(empty_base->string(), preferred("a/b"));
    EXPECT_TRUE(empty_base->is_relative());
  }
}

// The joined path must be a well-formed path, not just the right text: its
// parent, its name and its comparison with an equal path built another way.
TEST(ManifestPathJoin, GivesAPathWhoseComponentsAreTheJoinedOnes) {
  for (PathRules rules : {PathRules::Windows, PathRules::SlashOnly}) {
    Result<std::filesystem::path> joined = join_manifest_path("/install/game", "bin/sub/game", rules);
    ASSERT_TRUE(joined.ok());
    EXPECT_EQ(joined->parent_path(), std::filesystem::path("/install/game/bin/sub"));
    EXPECT_EQ(joined->filename(), std::filesystem::path("game"));
    // Path equality works on components, so this holds even where the two sides were built with
    // different separators.
    EXPECT_EQ(*joined, std::filesystem::path("/install/game") / "bin" / "sub" / "game");
    // The six components are the root directory, install, game, bin, sub and game.
    EXPECT_EQ(std::distance(joined->begin(), joined->end()), 6);
  }
}

TEST(ManifestPathJoin, EmptyPathNamesTheBaseItself) {
  Result<std::filesystem::path> joined = join_manifest_path(BASE, "", PathRules::SlashOnly);
  ASSERT_TRUE(joined.ok());
  // The join yields the base with a trailing separator, which std::filesystem reads as an empty
  // last component. The result therefore does not compare equal to BASE itself, though its parent
  // does.
  EXPECT_EQ(joined->parent_path(), BASE);
  EXPECT_TRUE(joined->filename().empty());
}

TEST(ManifestPathJoin, KeepsUtf8NamesAsWritten) {
  // The literal is split after \xa9 because a hex escape takes every hex digit that follows, and
  // the "e" of "es" is one.
  const std::string name = "donn\xc3\xa9" "es/\xe6\x97\xa5\xe6\x9c\xac.pak";
  Result<std::filesystem::path> joined = join_manifest_path(BASE, name, PathRules::Windows);
  ASSERT_TRUE(joined.ok());
  // u8string gives UTF-8 on every platform, whereas string() on Windows may convert to a code page
  // that lacks these characters.
  const std::u8string text = joined->u8string();
  EXPECT_EQ(std::string(text.begin(), text.end()), BASE.string() + SEPARATOR + preferred(name));
}

TEST(FileEntryLocalPath, UsesTheRulesOfThisBuild) {
  FileEntry entry;
  // "a\..\b" and "C:a" are the telling rows: the two rule sets disagree on them, so an entry using
  // the wrong set would differ from the expected join.
  for (std::string path : {"a/b.bin", "../x", "a\\..\\b", "C:a", "./a", ""}) {
    SCOPED_TRACE(path);
    entry.path = path;
    Result<std::filesystem::path> native = entry.local_path(BASE);
    Result<std::filesystem::path> expected = join_manifest_path(BASE, path, NATIVE_PATH_RULES);
    // This has to be an ASSERT, since the branches below read the value or error of both results
    // after testing only one.
    ASSERT_EQ(native.ok(), expected.ok());
    if (native.ok()) {
      EXPECT_EQ(*native, *expected);
    } else {
      EXPECT_EQ(render_error(native.error()), render_error(expected.error()));
    }
  }
  // Every separator the manifest wrote is the one the system writes.
  entry.path = "bin/sub/game";
  Result<std::filesystem::path> program = entry.local_path(BASE);
  ASSERT_TRUE(program.ok());
  EXPECT_EQ(program->string(), BASE.string() + SEPARATOR + "bin" + SEPARATOR + "sub" + SEPARATOR + "game");
#if defined(__linux__) || defined(__APPLE__)
  EXPECT_EQ(NATIVE_PATH_RULES, PathRules::SlashOnly);
  // The backslashes are ordinary characters under these rules, so the entry names a single file
  // and is accepted.
  entry.path = "a\\..\\b";
  EXPECT_TRUE(entry.local_path(BASE).ok());
#endif
}

}  // namespace
}  // namespace quellan
