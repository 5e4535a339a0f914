/*
 * Checks make_view, which turns a status into what the window shows: text, indicator, button and
 * colour. Each kind of status has its own test, and since the function is called with plain
 * values, neither a window nor a running update is needed. Most of the cases concern download
 * progress, where rounding and very large byte counts could make the text, the bar and the
 * percentage wrong.
 */
#include "app/view_model.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quellan {
namespace {

constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
// A double holds every integer up to this one but not the next, so a calculation through double
// would lose the 1 in TWO_POW_53 + 1.
constexpr std::uint64_t TWO_POW_53 = std::uint64_t{1} << 53;

TEST(MakeView, CheckingShowsTheEllipsisAndASpinner) {
  const View view = make_view(Checking{});
  EXPECT_EQ(view.status_text, "Checking for updates\xE2\x80\xA6");  // U+2026 in UTF-8
  EXPECT_EQ(view.indicator, Indicator::Spinner);
  EXPECT_EQ(view.button, Action::None);
  EXPECT_FALSE(view.error_colour);
}

TEST(MakeView, UpToDateOffersPlayWithTheGamePath) {
  const View view = make_view(UpToDate{"/home/p/.local/share/quellan/game/quellan"});
  EXPECT_EQ(view.status_text, "Up to date");
  EXPECT_EQ(view.indicator, Indicator::None);
  EXPECT_EQ(view.button, Action::Play);
  EXPECT_EQ(view.game_exe, "/home/p/.local/share/quellan/game/quellan");
  EXPECT_FALSE(view.error_colour);
}

// The message is shown as it is, whatever its shape: breaking it into lines
// is the drawing's business.
TEST(MakeView, FailedShowsTheMessageInTheErrorColourWithRetry) {
  const std::string messages[] = {
      "fetching https://a.test/download/x: connection refused",
      "fetching http://127.0.0.1:32987/download/linux-x86_64/chunks/0123456789abcdef: http status: 404",
      "writing /home/player/.local/share/quellan/game/a.pak: No space left on device (os error 28)",
      std::string(200, '7'),
      "first: line\nsecond line",
      "\xc3\xbc\xc3\xbc",
  };
  for (const std::string& message : messages) {
    SCOPED_TRACE(message);
    const View view = make_view(Failed{message});
    // Comparing the whole text shows that long messages are not cut and line breaks are kept.
    EXPECT_EQ(view.status_text, message);
    EXPECT_TRUE(view.error_colour);
    EXPECT_EQ(view.indicator, Indicator::None);
    EXPECT_EQ(view.button, Action::Retry);
  }
}

struct DownloadCase {
  std::uint64_t done;
  std::uint64_t total;
  std::string text;
  float fraction;
  std::string percent;
};

TEST(MakeView, DownloadingShowsWholeMegabytesAFractionAndAFlooredPercent) {
  // The bar and the label round differently. MAX - 1 of MAX is 1.0 as a float but still 99%, and
  // MAX / 2 of MAX gives 0.5 but 49%, being just under half. The label therefore cannot be
  // computed from the fraction, and done * 100 does not fit into 64 bits for counts this large.
  const std::vector<DownloadCase> cases = {
      {0, 0, "Downloading 0 of 0 MB", 1.0f, "100%"},  // nothing to fetch: full bar
      {0, 1'500'000, "Downloading 0 of 1 MB", 0.0f, "0%"},
      {999'999, 1'500'000, "Downloading 0 of 1 MB", 0.666666f, "66%"},
      {1'000'000, 1'500'000, "Downloading 1 of 1 MB", 2.0f / 3.0f, "66%"},
      {1'999'999, 2'000'000, "Downloading 1 of 2 MB", 0.9999995f, "99%"},  // decimal MB, rounded down
      {53, 100, "Downloading 0 of 0 MB", 0.53f, "53%"},  // 0.53f * 100 floors to 52 in floats
      {59, 100, "Downloading 0 of 0 MB", 0.59f, "59%"},
      {2'000'000, 2'000'000, "Downloading 2 of 2 MB", 1.0f, "100%"},
      {3'000'000, 2'000'000, "Downloading 3 of 2 MB", 1.0f, "100%"},  // done above total
      {5, 0, "Downloading 0 of 0 MB", 1.0f, "100%"},
      // Beyond 2^53: megabytes by exact integer division, fraction kept in 0..1.
      {TWO_POW_53 + 1, 2 * TWO_POW_53, "Downloading 9007199254 of 18014398509 MB", 0.5f, "50%"},
      {MAX - 1, MAX, "Downloading 18446744073709 of 18446744073709 MB", 1.0f, "99%"},
      {MAX, MAX, "Downloading 18446744073709 of 18446744073709 MB", 1.0f, "100%"},
      {MAX, 1, "Downloading 18446744073709 of 0 MB", 1.0f, "100%"},
      {1, MAX, "Downloading 0 of 18446744073709 MB", 1.0f / 18446744073709551616.0f, "0%"},
      {MAX / 2, MAX, "Downloading 9223372036854 of 18446744073709 MB", 0.5f, "49%"},
  };
  for (const DownloadCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
    const View view = make_view(Downloading{c.done, c.total});
    EXPECT_EQ(view.status_text, c.text);
    EXPECT_EQ(view.indicator, Indicator::ProgressBar);
    EXPECT_FLOAT_EQ(view.fraction, c.fraction);
    // EXPECT_FLOAT_EQ accepts a few units in the last place, so a fraction slightly above 1 would
    // pass it. The range is therefore checked separately.
    EXPECT_GE(view.fraction, 0.0f);
    EXPECT_LE(view.fraction, 1.0f);
    EXPECT_EQ(view.percent_label, c.percent);
    EXPECT_EQ(view.button, Action::None);
    EXPECT_FALSE(view.error_colour);
  }
}

TEST(MakeView, PercentIsExactForEveryStepOfSmallDownloads) {
  // Every whole percentage of a small download, checked against exact arithmetic.
  for (std::uint64_t total : {1u, 3u, 7u, 100u, 1000u}) {
    // Includes done == total, which must give exactly 100%. The totals are small enough that done
    // * 100 cannot overflow, and none is zero, so the plain division below is exact: 2 of 7 gives
    // 200 / 7, floored to 28%.
    for (std::uint64_t done = 0; done <= total; ++done) {
      SCOPED_TRACE(std::to_string(done) + " of " + std::to_string(total));
      EXPECT_EQ(make_view(Downloading{done, total}).percent_label,
                std::to_string(done * 100 / total) + "%");
    }
  }
}

}  // namespace
}  // namespace quellan
