/*
 * Runs the output of windows_command_line through Windows' own splitter and expects the same
 * program and arguments back, so the quoting is checked against the real rule and not against
 * expected text. windows.h has to come before shellapi.h, which uses its types.
 */
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/command_line_quote.hpp"
#include "install/utf16_windows.hpp"

namespace quellan {
namespace {

// The arguments CommandLineToArgvW (the splitting rule of the C runtime)
// reads from `line`, program name first.
std::vector<std::string> split_by_windows(const std::string& line) {
  const auto wide = to_utf16(line);
  // A single odd entry makes the comparison fail and shows why.
  if (!wide) return {"(not UTF-8)"};
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(wide->c_str(), &count);
  std::vector<std::string> args;
  // The strings share one block with the array, so they are copied before it is freed. On failure
  // argv is null and the result stays empty.
  for (int i = 0; argv != nullptr && i < count; ++i) args.push_back(to_utf8(argv[i]));
  ::LocalFree(argv);
  return args;
}

TEST(WindowsCommandLine, SplitsBackIntoTheSameArguments) {
  const std::vector<std::vector<std::string>> rows = {
      {},
      {""},
      {"", "", ""},
      {"a b", "c\td", "e\nf", "g\vh"},
      {"\"", "\"\"", "\\\"", "\\\\\""},
      {"a\\", "a\\\\", "a b\\", "a b\\\\", "\\"},
      {"a\\\"b", "a\\\\\"b", "\\\\server\\share\\", "C:\\Program Files\\"},
      {"a\" \"b", "\"quoted\"", " leading", "trailing "},
      {"--site", "https://example.org/a b", "--worlds", "Spieler Ä 日本 🎮"},
      {"^&|<>%PATH%!", "'single'", "*?"},
  };
  // The last program path ends in a backslash, which must not escape the quote that closes it.
  for (const std::string& program : {std::string("C:\\Games\\q.exe"), std::string("C:\\Program Files\\Q\\q.exe"),
                                     std::string("C:\\dir\\")}) {
    for (const auto& args : rows) {
      auto line = windows_command_line(program, args);
      ASSERT_TRUE(line.ok());
      SCOPED_TRACE(*line);
      std::vector<std::string> expected{program};
      expected.insert(expected.end(), args.begin(), args.end());
      EXPECT_EQ(split_by_windows(*line), expected);
    }
  }
}

}  // namespace
}  // namespace quellan
