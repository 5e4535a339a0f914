/*
 * Compares the command line that windows_command_line builds with the exact text expected, and
 * checks the error it returns for text that no command line can carry. Everything here is string
 * work; no process is started.
 */
#include "install/command_line_quote.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellan {
namespace {

using namespace std::string_literals;

// Each row: the arguments after the program, and the command line that the
// C runtime's splitter reads back as exactly those arguments.
TEST(WindowsCommandLine, QuotesEachArgumentSoItSplitsBackWhole) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string expected;
  };
  const Row rows[] = {
      {"no arguments", {}, R"("C:\Games\q.exe")"},
      {"plain words stay bare", {"--", "--worlds", "https://example.org/worlds"},
       R"("C:\Games\q.exe" -- --worlds https://example.org/worlds)"},
      {"an empty argument is kept as a pair of quotes", {"", "x", ""}, R"("C:\Games\q.exe" "" x "")"},
      {"spaces and tabs are quoted", {"a b", "c\td"}, "\"C:\\Games\\q.exe\" \"a b\" \"c\td\""},
      {"newline and vertical tab are quoted", {"a\nb", "c\vd"},
       "\"C:\\Games\\q.exe\" \"a\nb\" \"c\vd\""},
      {"a quote gets a backslash", {R"(say "hi")"}, R"("C:\Games\q.exe" "say \"hi\"")"},
      {"a lone quote", {"\""}, R"("C:\Games\q.exe" "\"")"},
      {"backslashes not before a quote stay single", {R"(C:\a\b c\d)"}, R"("C:\Games\q.exe" "C:\a\b c\d")"},
      {"bare backslashes need no quotes", {R"(C:\dir\)"}, R"("C:\Games\q.exe" C:\dir\)"},
      {"a trailing run is doubled before the closing quote", {R"(C:\my dir\\)"},
       R"("C:\Games\q.exe" "C:\my dir\\\\")"},
      {"a run before a quote is doubled, plus one", {R"(a\\"b)"}, R"("C:\Games\q.exe" "a\\\\\"b")"},
      {"a backslash then a quote at the end", {R"(x\")"}, R"("C:\Games\q.exe" "x\\\"")"},
      {"an argument that looks like two", {R"(a" "b)"}, R"("C:\Games\q.exe" "a\" \"b")"},
      {"non-ASCII is passed as it is", {"Spieler Ä", "日本"}, "\"C:\\Games\\q.exe\" \"Spieler Ä\" 日本"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto line = windows_command_line(R"(C:\Games\q.exe)", row.args);
    ASSERT_TRUE(line.ok()) << render_error(line.error());
    EXPECT_EQ(*line, row.expected);
  }
}

// The program name is read verbatim up to the next quote: a folder path with
// spaces or a trailing backslash needs no escaping.
TEST(WindowsCommandLine, TheProgramIsQuotedVerbatim) {
  auto line = windows_command_line(R"(C:\Program Files\Q\q.exe)", std::vector<std::string>{"a"});
  ASSERT_TRUE(line.ok());
  EXPECT_EQ(*line, R"("C:\Program Files\Q\q.exe" a)");
}

// A quote inside the program path would end the quoted name early, as that part of the line has no
// escape for it. A NUL would end the whole line there, because Windows reads it as a
// null-terminated string.
TEST(WindowsCommandLine, TextThatCannotBePassedIsRefused) {
  struct Row {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string expected;
  };
  // The s suffix keeps what follows the \0; a plain literal would be cut off at it. In the message
  // the NUL is shown as a backslash and a zero.
  const Row rows[] = {
      {"a quote in the program", R"(C:\a"b.exe)", {}, R"(the program path C:\a"b.exe holds a quote)"},
      {"a NUL in the program", "C:\\q\0.exe"s, {}, R"(the program path C:\q\0.exe holds a NUL character)"},
      {"a NUL in an argument", R"(C:\q.exe)", {"ok", "a\0b"s}, R"(the argument a\0b holds a NUL character)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto line = windows_command_line(row.program, row.args);
    ASSERT_FALSE(line.ok());
    EXPECT_EQ(render_error(line.error()), row.expected);
  }
}

}  // namespace
}  // namespace quellan
