#include "patch/src/error.hpp"

#include <gtest/gtest.h>

namespace quellan {
namespace {

Result<int> fails_with(std::string text) { return EngineError::wrap(std::move(text)); }

TEST(EngineError, RendersOneLinkAsItsText) {
  EXPECT_EQ(render_error(EngineError::wrap("incomplete frame")), "incomplete frame");
}

TEST(EngineError, MessageFillsPlaceholdersInOrder) {
  EXPECT_EQ(render_error(EngineError::message("chunk {} arrived corrupted", {"ab"})),
            "chunk ab arrived corrupted");
  EXPECT_EQ(fill_template("{} and {}", {"a", "b"}), "a and b");
  EXPECT_EQ(fill_template("{} and {}", {"a"}), "a and {}");
  EXPECT_EQ(fill_template("no placeholder", {"x"}), "no placeholder");
  // Arguments are inserted as they are, even when they hold "{}" themselves.
  EXPECT_EQ(fill_template("site {} at {}", {"https://{}", "b"}), "site https://{} at b");
}

TEST(EngineError, ContextIsTheOutermostLinkJoinedByColon) {
  Result<int> r = add_context(fails_with("http status: 404"),
                              [] { return std::string("fetching https://x/y"); });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().links().size(), 2u);
  EXPECT_EQ(render_error(r.error()), "fetching https://x/y: http status: 404");
}

TEST(EngineError, ContextIsNotBuiltOnSuccess) {
  bool built = false;
  Result<int> r = add_context(Result<int>(7), [&] {
    built = true;
    return std::string("never");
  });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, 7);
  EXPECT_FALSE(built);
}

TEST(EngineError, VoidResultCarriesSuccessOrError) {
  Result<void> ok;
  EXPECT_TRUE(ok.ok());
  Result<void> bad = add_context(Result<void>(EngineError::wrap("disk full")),
                                 [] { return "staged chunk 00"; });
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(render_error(bad.error()), "staged chunk 00: disk full");
}

// Whatever a link is made from, it reaches the player's line with its control
// characters written out: a NUL cannot cut the line, an ESC cannot reach a
// terminal. Our own texts and the OS's stay as they are.
TEST(EngineError, EveryLinkIsShownWithItsControlCharactersWrittenOut) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    EngineError error;
    std::string line;
  } rows[] = {
      {"wrapped", EngineError::wrap("bad\x1b[31m header\0tail"s), "bad\\u{1b}[31m header\\0tail"},
      {"placeholder", EngineError::message("manifest path {} leaves the install directory", {"a\0b\x1b[2J"s}),
       "manifest path a\\0b\\u{1b}[2J leaves the install directory"},
      {"context", EngineError::wrap("http status: 404").with_context("fetching https://h/\x1b]0;x\x07"),
       "fetching https://h/\\u{1b}]0;x\\u{7}: http status: 404"},
      {"broken UTF-8", EngineError::message("unknown platform {}", {"\xff\xc2\x9b"}),
       "unknown platform \\xff\\u{9b}"},
      {"ours", EngineError::message("{} doesn't match its manifest", {"données/é…"}),
       "données/é… doesn't match its manifest"},
      {"OS text", EngineError::wrap("No such file or directory (os error 2)"),
       "No such file or directory (os error 2)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(render_error(row.error), row.line);
  }
  EXPECT_EQ(fill_template("found {} in {}", {"\x1b[K"s, "\0"s}), "found \\u{1b}[K in \\0");
}

}  // namespace
}  // namespace quellan
