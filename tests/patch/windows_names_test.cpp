#include "patch/src/windows_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quellan {
namespace {

using namespace std::string_literals;

// The problem as "{rule} {part}", or "none": one comparable text per row.
std::string summary(std::string_view component) {
  const auto problem = windows_name_problem(component);
  if (!problem) return "none";
  const char* rules[] = {"device", "dot", "space", "control", "reserved"};
  return rules[static_cast<int>(problem->rule)] + " "s + std::string(problem->part);
}

TEST(WindowsNamesTest, EachNameGetsItsFirstProblem) {
  const struct {
    std::string component;
    std::string expected;
  } rows[] = {
      {"CON", "device CON"},
      {"cOm7", "device cOm7"},
      {"LPT\u00b2.txt", "device LPT\u00b2"},
      {"Aux  .tar.gz", "device Aux"},  // spaces before the first "." do not count
      {"NUL.", "dot ."},               // the end is reported before the device
      {"a\tb:", "control \t"},         // a control character before a reserved one
      {"\x1f", "control \x1f"},
      {"a:b.", "reserved :"},          // a reserved character before the end
      {"x ", "space  "},
      // Not problems: NUL, "/" and "\" are the path rules' business, as are
      // "." and ".."; device names need the whole part before the first ".".
      {"a\0b"s, "none"},
      {".", "none"},
      {"..", "none"},
      {"", "none"},
      {"COM0", "none"},
      {"COM\u2074", "none"},
      {"LPT10", "none"},
      {"xCON", "none"},
      {"CON_x.txt", "none"},
      {".CON", "none"},
      {"\x7f", "none"},
      {"\u00e9", "none"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.component);
    EXPECT_EQ(summary(row.component), row.expected);
  }
}

TEST(WindowsNamesTest, APathIsReadComponentByComponentAtEitherSeparator) {
  const struct {
    std::string path;
    std::string message;  // "" for none
  } rows[] = {
      {"data/maps/a.map", ""},
      {"./data/../x", ""},
      {"data\\con.log/a", "con.log names the device con"},
      {"a./b.", "a. ends in a dot"},
      {"a/b/c d ", "c d  ends in a space"},
      {"data/a\nb", "a\\nb holds a control character"},
      {"da|ta/x", "da|ta holds the character |"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    const auto problem = windows_path_problem(row.path);
    EXPECT_EQ(problem ? describe_windows_path_problem(*problem) : "", row.message);
  }
}

}  // namespace
}  // namespace quellan
