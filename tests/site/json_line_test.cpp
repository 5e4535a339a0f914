// JSON text for scripts: every string escaped to valid JSON, whatever bytes
// it held, and members joined in order.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json_line.hpp"

namespace quellan::site {
namespace {

// Valid multi-byte characters pass through unescaped, while broken input becomes replacement
// characters and never an error. A sequence cut short counts once and the character after it
// survives: c3 followed by a parenthesis gives one replacement and the parenthesis. In ed a0 80,
// a0 may not follow ed, so each of the three bytes is replaced by itself.
TEST(JsonString, EscapesWhatJsonRequiresAndReplacesBrokenUtf8) {
  struct Row {
    std::string_view text;
    std::string_view json;
  };
  using namespace std::string_view_literals;
  // The NUL row needs the sv suffix: built from a bare pointer, the view would end at the NUL and
  // be empty. Byte 7f is escaped as well, though JSON demands that only below 20.
  const Row rows[] = {
      {"", R"("")"},
      {"plain/path.json", R"("plain/path.json")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\games)", R"("C:\\games")"},
      {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
      {"\x01\x1f\x7f", R"("\u0001\u001f\u007f")"},
      {"\0x"sv, R"("\u0000x")"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"\xff", R"("\ufffd")"},
      {"a\xc3", R"("a\ufffd")"},                      // cut short at the end
      {"\xc3(", R"("\ufffd(")"},                      // cut short by the next character
      {"\xc0\xaf", R"("\ufffd\ufffd")"},              // overlong
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},    // a surrogate
      {"\x80\xc3\xa9", "\"\\ufffd\xc3\xa9\""},        // a stray continuation byte
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.json));
    EXPECT_EQ(json_string(row.text), row.json);
  }
}

TEST(JsonLine, JoinsMembersInTheOrderAdded) {
  EXPECT_EQ(JsonLine().object(), "{}");
  JsonLine line;
  // Each call changes the line and returns it for chaining. UINT64_MAX must keep all twenty
  // digits, which a detour through double would lose.
  line.text("version", "1 \"a\"").number("files", 0).number("bytes", UINT64_MAX).null("signature");
  EXPECT_EQ(line.object(),
            R"({"version":"1 \"a\"","files":0,"bytes":18446744073709551615,"signature":null})");
}

TEST(JsonLine, HoldsBooleansAndArraysOfStringsAndObjects) {
  JsonLine line;
  JsonLine inner;
  inner.text("path", "a\"b").number("size", 3);
  const std::vector<std::string> none;
  const std::vector<std::string> names = {"linux-x86_64", "x\n"};
  line.boolean("ok", true)
      .boolean("dry_run", false)
      .texts("none", none)
      .texts("names", names)
      .objects("files", std::vector<JsonLine>{inner, JsonLine()})
      .objects("empty", std::vector<JsonLine>{});
  // The inner object's text is placed as it is, not escaped a second time.
  EXPECT_EQ(line.object(),
            R"({"ok":true,"dry_run":false,"none":[],"names":["linux-x86_64","x\n"],)"
            R"("files":[{"path":"a\"b","size":3},{}],"empty":[]})");
}

}  // namespace
}  // namespace quellan::site
