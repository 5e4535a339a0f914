#include "patch/src/signature/utc_time.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "seeded_bytes.hpp"

namespace quellan {
namespace {

constexpr std::int64_t FIRST_SECOND = -62'167'219'200;  // 0000-01-01T00:00:00Z
constexpr std::int64_t LAST_SECOND = 253'402'300'799;   // 9999-12-31T23:59:59Z

struct Instant {
  std::int64_t seconds;
  std::string_view text;
};

// Checked with Python's calendar.timegm.
constexpr Instant KNOWN_INSTANTS[] = {
    {0, "1970-01-01T00:00:00Z"},
    {-1, "1969-12-31T23:59:59Z"},
    {-14'182'940, "1969-07-20T20:17:40Z"},
    {1'709'210'096, "2024-02-29T12:34:56Z"},
    {951'782'400, "2000-02-29T00:00:00Z"},
    {-2'203'891'201, "1900-02-28T23:59:59Z"},
    {-2'203'891'200, "1900-03-01T00:00:00Z"},
    {4'107'542'400, "2100-03-01T00:00:00Z"},
    {-11'670'976'372, "1600-02-29T06:07:08Z"},
    {2'147'483'648, "2038-01-19T03:14:08Z"},
    {-62'135'596'800, "0001-01-01T00:00:00Z"},
    {FIRST_SECOND, "0000-01-01T00:00:00Z"},
    {FIRST_SECOND + 59 * 86'400, "0000-02-29T00:00:00Z"},
    {LAST_SECOND, "9999-12-31T23:59:59Z"},
};

TEST(UtcTime, FormatsAndParsesKnownInstants) {
  for (const Instant& instant : KNOWN_INSTANTS) {
    SCOPED_TRACE(instant.text);
    EXPECT_EQ(format_utc(instant.seconds), instant.text);
    EXPECT_EQ(parse_utc(instant.text), instant.seconds);
  }
}

TEST(UtcTime, RoundTripsSeededInstantsAcrossTheWholeRange) {
  testing::SplitMix64 random(0x7113);
  const auto span = static_cast<std::uint64_t>(LAST_SECOND - FIRST_SECOND + 1);
  for (int i = 0; i < 2000; ++i) {
    const std::int64_t seconds = FIRST_SECOND + static_cast<std::int64_t>(random.next() % span);
    const std::string text = format_utc(seconds);
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_utc(text), seconds);
  }
}

TEST(UtcTime, RoundTripsEverySecondAroundDayAndYearEdges) {
  for (const std::int64_t edge : {std::int64_t{0}, std::int64_t{951'782'400},
                                  std::int64_t{-2'203'891'200}, FIRST_SECOND + 86'400}) {
    for (std::int64_t seconds = edge - 2; seconds <= edge + 2; ++seconds) {
      SCOPED_TRACE(seconds);
      EXPECT_EQ(parse_utc(format_utc(seconds)), seconds);
    }
  }
}

TEST(UtcTime, ClampsFormattingToYearsZeroTo9999) {
  struct Row {
    std::int64_t seconds;
    std::string_view text;
  };
  constexpr Row ROWS[] = {
      {LAST_SECOND + 1, "9999-12-31T23:59:59Z"},
      {LAST_SECOND + 400LL * 365 * 86'400, "9999-12-31T23:59:59Z"},
      {std::numeric_limits<std::int64_t>::max(), "9999-12-31T23:59:59Z"},
      {FIRST_SECOND - 1, "0000-01-01T00:00:00Z"},
      {std::numeric_limits<std::int64_t>::min(), "0000-01-01T00:00:00Z"},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.seconds);
    EXPECT_EQ(format_utc(row.seconds), row.text);
  }
}

TEST(UtcTime, RefusesTextsNotOfTheOneForm) {
  struct Row {
    std::string_view why;
    std::string_view text;
  };
  constexpr Row ROWS[] = {
      {"29 February of a common year", "2023-02-29T00:00:00Z"},
      {"29 February of a century not divisible by 400", "2100-02-29T00:00:00Z"},
      {"31 April", "2024-04-31T00:00:00Z"},
      {"32 January", "2024-01-32T00:00:00Z"},
      {"month 13", "2024-13-01T00:00:00Z"},
      {"month 0", "2024-00-01T00:00:00Z"},
      {"day 0", "2024-01-00T00:00:00Z"},
      {"hour 24", "2024-01-01T24:00:00Z"},
      {"minute 60", "2024-01-01T00:60:00Z"},
      {"leap second", "2016-12-31T23:59:60Z"},
      {"lower-case t", "2024-01-01t00:00:00Z"},
      {"lower-case z", "2024-01-01T00:00:00z"},
      {"missing Z", "2024-01-01T00:00:00"},
      {"offset instead of Z", "2024-01-01T00:00:00+00:00"},
      {"extra character", "2024-01-01T00:00:00Z "},
      {"fraction of a second", "2024-01-01T00:00:00.0Z"},
      {"non-digit in the year", "20x4-01-01T00:00:00Z"},
      {"non-digit in the second", "2024-01-01T00:00:0aZ"},
      {"sign in a field", "2024-01-01T00:+1:00Z"},
      {"leading space", " 2024-01-01T00:00:00Z"},
      {"space instead of T", "2024-01-01 00:00:00Z"},
      {"five-digit year", "10000-01-01T00:00:00Z"},
      {"short year", "999-01-01T00:00:00Z"},
      {"one-digit month", "2024-1-01T00:00:00Z"},
      {"slashes", "2024/01/01T00:00:00Z"},
      {"empty", ""},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.why);
    EXPECT_FALSE(parse_utc(row.text).has_value());
  }
}

}  // namespace
}  // namespace quellan
