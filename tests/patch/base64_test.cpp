#include "patch/src/signature/base64.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "seeded_bytes.hpp"

namespace quellan {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Base64, RoundTripsEveryPaddingLengthAndKeySizes) {
  for (const std::size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 32u, 64u}) {
    SCOPED_TRACE(length);
    const std::vector<std::uint8_t> bytes = testing::seeded_bytes(length, 0xba5e + length);
    const std::string text = base64_encode(bytes);
    EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
    const auto back = base64_decode(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, bytes);
  }
}

TEST(Base64, MatchesTheRfc4648Vectors) {
  struct Row {
    std::string_view plain;
    std::string_view encoded;
  };
  constexpr Row ROWS[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.plain);
    EXPECT_EQ(base64_encode(bytes_of(row.plain)), row.encoded);
    const auto decoded = base64_decode(row.encoded);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, bytes_of(row.plain));
  }
}

TEST(Base64, UsesBothHighAlphabetCharacters) {
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{0xfb, 0xff}), "+/8=");
  EXPECT_EQ(base64_decode("+/8="), (std::vector<std::uint8_t>{0xfb, 0xff}));
}

TEST(Base64, RefusesEveryTextItDoesNotWrite) {
  struct Row {
    std::string_view why;
    std::string_view text;
  };
  constexpr Row ROWS[] = {
      {"length 1", "Z"},
      {"length 2", "Zg"},
      {"length 3", "Zm9"},
      {"length 5", "Zm9vY"},
      {"padding dropped", "Zg"},
      {"character outside the alphabet", "Zm9*"},
      {"URL-safe alphabet", "-_8="},
      {"space", "Zm9 "},
      {"line end inside", "Zm9v\nYmFy"},
      {"NUL", std::string_view("Zm\0v", 4)},
      {"padding in a middle group", "Zg==Zm9v"},
      {"padding then a character", "Zg=v"},
      {"one padding then a character", "Zm=v"},
      {"padding then a character, one group", "Z=9v"},
      {"three padding characters", "Z==="},
      {"only padding", "===="},
      {"set bits under two paddings", "Zh=="},
      {"set bits under one padding", "Zm9="},
      {"set low bit under two paddings", "Zv=="},
      {"set bits under one padding, after a whole group", "Zm9vYmF="},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.why);
    EXPECT_FALSE(base64_decode(row.text).has_value());
  }
  // The canonical neighbours of the padding-bit rows do decode.
  EXPECT_EQ(base64_decode("Zg=="), bytes_of("f"));
  EXPECT_EQ(base64_decode("Zm8="), bytes_of("fo"));
}

}  // namespace
}  // namespace quellan
