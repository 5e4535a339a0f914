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

}  // namespace
}  // namespace quellan
