// Failures that pass are asked again, and only those: each row's server
// answers the first tries badly, and the fetch's outcome and the number of
// requests the server saw are checked, with the waits asked for (recorded,
// not slept).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fetch_cases.hpp"

namespace quellan {
namespace {

using namespace fetch_cases;
using namespace std::chrono_literals;

constexpr unsigned ATTEMPTS = RetryTiming{}.max_attempts;
constexpr unsigned TIMED_OUT_ATTEMPTS = RetryTiming{}.max_timed_out_attempts;
const std::string BODY = bytes_from_seed(50'000, 21);

struct RetryCase {
  const char* name;
  // Sets the bad answer of FILE_PATH on `server` (its content is BODY).
  std::function<void(TestHttpServer& server)> misbehave;
  // How many requests get the bad answer (then BODY is served).
  int bad_answers;
  std::size_t requests;
  // The rendered error, "{}" standing for the URL; empty when BODY comes back.
  std::string error = {};
  bool detail_follows = false;
  // The waits between tries, when the row checks them.
  std::vector<std::chrono::milliseconds> waits = {};
  HttpClientOptions options = {};
};

void PrintTo(const RetryCase& row, std::ostream* out) { *out << row.name; }

void status(TestHttpServer& server, int code) { server.answer_status(FILE_PATH, code, "busy"); }

void too_many_requests(TestHttpServer& server, std::string retry_after) {
  server.answer(FILE_PATH, [retry_after](const httplib::Request&, httplib::Response& response) {
    response.status = 429;
    response.set_header("Retry-After", retry_after);
    response.set_content("slow down", "text/plain");
  });
}

void reset_mid_body(TestHttpServer& server) { server.answer_dropped(FILE_PATH, BODY, BODY.size() / 2); }

const RetryCase RETRY_CASES[] = {
    {"ResetMidBodyIsAskedAgain", reset_mid_body, 1, 2},
    {"Status503IsAskedAgain", [](auto& s) { status(s, 503); }, 2, 3},
    {"Status502IsAskedAgain", [](auto& s) { status(s, 502); }, 1, 2},
    {"Status504IsAskedAgain", [](auto& s) { status(s, 504); }, 1, 2},
    {"Status429WaitsAsRetryAfterSays", [](auto& s) { too_many_requests(s, "7"); }, 1, 2, "", false, {7s}},
    {"Status429WaitsNoLongerThanTheCap", [](auto& s) { too_many_requests(s, "86400"); }, 1, 2, "", false,
     {RetryTiming{}.max_retry_after}},
    {"Status404IsNotAskedAgain", [](auto& s) { status(s, 404); }, 1, 1, "fetching {}: http status: 404"},
    {"Status403IsNotAskedAgain", [](auto& s) { status(s, 403); }, 1, 1, "fetching {}: http status: 403"},
    {"Status500IsNotAskedAgain", [](auto& s) { status(s, 500); }, 1, 1, "fetching {}: http status: 500"},
    {"Status503UntilTheTriesRunOut", [](auto& s) { status(s, 503); }, 100, ATTEMPTS,
     "fetching {}: http status: 503"},
    {"ResetUntilTheTriesRunOut", reset_mid_body, 100, ATTEMPTS, "io: ", true},
    // Half a body, then nothing: one more try, then the stall is the run's.
    {"StallInTheBodyIsAskedAgainOnce",
     [](auto& s) { s.answer_stalled_body(FILE_PATH, BODY, BODY.size() / 2); }, 100, TIMED_OUT_ATTEMPTS,
     "body data reading stalled", false, {}, short_stall()},
    {"StallInTheBodyOnceThenTheBody",
     [](auto& s) { s.answer_stalled_body(FILE_PATH, BODY, BODY.size() / 2); }, 1, 2, "", false, {},
     short_stall()},
    {"StallBeforeTheHeadIsAskedAgainOnce", [](auto& s) { s.answer_stalled_head(FILE_PATH); }, 100,
     TIMED_OUT_ATTEMPTS, "fetching {}: timeout: nothing received for 2 s", false, {}, short_stall()},
};

class FetchRetry : public ::testing::TestWithParam<RetryCase> {};

TEST_P(FetchRetry, AsksAgainOnlyWhatMayPass) {
  const RetryCase& row = GetParam();
  TestHttpServer server;
  server.put(FILE_PATH, BODY);
  row.misbehave(server);
  server.answer_first(FILE_PATH, row.bad_answers);

  std::vector<std::chrono::milliseconds> waits;
  RetryPolicy policy;
  policy.sleep = [&waits](std::chrono::milliseconds wait) { waits.push_back(wait); };
  const Fetcher fetcher(Site::from_text(server.url()), row.options, policy);
  auto result = fetcher.fetch(FILE_LOCATION);

  EXPECT_EQ(server.requests().size(), row.requests);
  EXPECT_EQ(waits.size(), row.requests - 1);
  if (!row.waits.empty()) {
    EXPECT_EQ(waits, row.waits);
  }
  for (const auto wait : waits) EXPECT_LE(wait, RetryTiming{}.max_retry_after);
  if (row.error.empty()) {
    ASSERT_TRUE(result.ok()) << render_error(result.error());
    EXPECT_TRUE(as_text(*result) == BODY) << "the body differs";
    return;
  }
  ASSERT_FALSE(result.ok());
  const std::string expected = fill_template(row.error, {server.url(FILE_PATH)});
  const std::string line = render_error(result.error());
  if (row.detail_follows) {
    EXPECT_TRUE(line.starts_with(expected) && line.size() > expected.size()) << line;
  } else {
    EXPECT_EQ(line, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Fetcher, FetchRetry, ::testing::ValuesIn(RETRY_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

// The back-off doubles from try to try up to its cap, each jittered down by
// at most half.
TEST(FetchRetryBackoff, DoublesUpToTheCapWithJitter) {
  const RetryTiming timing;
  const struct {
    unsigned attempt;
    std::chrono::milliseconds full;
  } rows[] = {{1, 500ms}, {2, 1000ms}, {3, 2000ms}, {4, 4000ms}, {5, 8000ms}, {9, 8000ms}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.attempt);
    EXPECT_EQ(backoff_delay(timing, row.attempt, 0), row.full);
    EXPECT_EQ(backoff_delay(timing, row.attempt, static_cast<std::uint32_t>(row.full.count() / 2)),
              row.full / 2);
    EXPECT_EQ(backoff_delay(timing, row.attempt, 0xffffffffu) >= row.full / 2, true);
  }
}

}  // namespace
}  // namespace quellan
