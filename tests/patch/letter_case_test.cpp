#include "patch/src/letter_case.hpp"

#include <gtest/gtest.h>

#include <string>

#include "patch/src/letter_case_clash.hpp"

namespace quellan {
namespace {

TEST(LetterCaseTest, FoldsAsCaseInsensitiveDisksCompare) {
  const struct {
    const char* text;
    const char* folded;
  } rows[] = {
      {"Data/a-Z_09.txt", "DATA/A-Z_09.TXT"},
      {"a\\b", "A\\B"},
      {"caf\u00e9 \u00ff \u00b5", "CAF\u00c9 \u0178 \u039c"},        // Latin-1, ÿ and µ leave it
      {"\u0142\u00f3d\u017a", "\u0141\u00d3D\u0179"},               // Latin Extended-A
      {"\u03c9\u03c2\u03c3", "\u03a9\u03a3\u03a3"},                  // final sigma too
      {"\u0444\u0451 \u0561 \u10d0", "\u0424\u0401 \u0531 \u1c90"},  // Cyrillic, Armenian, Georgian
      {"\u1e9e\u00df", "\u00df\u00df"},                              // ẞ is ß; no "SS"
      {"\u212a\u2126\u212b", "K\u03a9\u00c5"},                       // Kelvin, ohm, angstrom signs
      {"\u0131\u017f", "IS"},                                        // dotless i, long s: shorter
      {"\u2c65", "\u023a"},                                          // three bytes to two
      {"\u0130", "\u0130"},                                          // İ stays apart from I
      {"\uff41\uff3a", "\uff21\uff3a"},                              // full-width Latin
      {"\U00010428", "\U00010428"},                                  // past U+FFFF: unchanged
      {"a\xff" "b\xc3", "A\xff" "B\xc3"},                            // bytes that are no UTF-8
      {"", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(fold_letter_case(row.text), row.folded);
  }
}

// The clash as "first second [first_folder] [second_folder]", or "none".
std::string clash_of(std::vector<std::string_view> paths, PathRules rules = PathRules::SlashOnly) {
  const auto clash = find_letter_case_clash(paths, rules);
  if (!clash) return "none";
  return std::to_string(clash->first) + " " + std::to_string(clash->second) + " [" +
         std::string(clash->first_folder) + "] [" + std::string(clash->second_folder) + "]";
}

TEST(LetterCaseClashTest, FindsTheClashAPublishNames) {
  // Two paths that fold alike come first, even after a folder clash.
  EXPECT_EQ(clash_of({"Data/x", "data/y", "Data/Z", "data/z"}), "2 3 [] []");
  EXPECT_EQ(clash_of({"Data/x", "data/y"}), "0 1 [Data] [data]");
  EXPECT_EQ(clash_of({"Readme", "readme/a"}), "0 1 [] [readme]");
  EXPECT_EQ(clash_of({"README/a", "b", "readme"}), "0 2 [README] []");
  // Empty and "." components are skipped as a disk skips them.
  EXPECT_EQ(clash_of({"a//b", "A/./B"}), "0 1 [] []");
  EXPECT_EQ(clash_of({"./a/b", "A/c"}), "0 1 [./a] [A]");
  // The same path twice is another rule's business; so is a file and a folder of one spelling.
  EXPECT_EQ(clash_of({"a/b", "a/b", "a/c"}), "none");
  EXPECT_EQ(clash_of({"a", "a/b"}), "none");
  EXPECT_EQ(clash_of({}), "none");
  // "\" separates only under Windows rules.
  EXPECT_EQ(clash_of({"a\\b", "A/b"}), "none");
  EXPECT_EQ(clash_of({"a\\b", "A/b"}, PathRules::Windows), "0 1 [] []");
}

// A game of many files: nothing clashes until the last path, which the
// search still finds.
TEST(LetterCaseClashTest, LooksAtEveryPathOfALargeGame) {
  std::vector<std::string> owned;
  for (int folder = 0; folder < 300; ++folder) {
    for (int file = 0; file < 500; ++file) {
      owned.push_back("data/f" + std::to_string(folder) + "/level" + std::to_string(file) + ".map");
    }
  }
  std::vector<std::string_view> paths(owned.begin(), owned.end());
  EXPECT_EQ(clash_of(paths), "none");
  paths.emplace_back("DATA/F299/Level499.MAP");
  EXPECT_EQ(clash_of(paths), "149999 150000 [] []");
}

}  // namespace
}  // namespace quellan
