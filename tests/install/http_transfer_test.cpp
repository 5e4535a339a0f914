// The rules a transfer is held to as its data arrives, fed with plain lines,
// pieces and times: the decision at the end of each response head, the head
// and body limits, and the stall and transfer-rate checks.
#include "install/http_transfer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "patch/src/remote_layout.hpp"

namespace quellan {
namespace {

using namespace std::chrono_literals;
using Clock = Transfer::Clock;

// Times in these tests are offsets from this fixed point and are handed to the transfer as
// arguments, so nothing sleeps and a limit can be tested to the millisecond.
const Clock::time_point START{};

// The 2 s default is the stall time-out for which the rows below work out their times and byte
// counts.
Transfer new_transfer(std::chrono::milliseconds stall = 2000ms) { return Transfer(stall, START); }

// The lines are fed in order as curl would deliver them, line ends included. The fields after them
// give the state expected once the last line has been offered.
struct HeadCase {
  const char* name;
  std::vector<std::string> lines;
  // False means that the last line was refused, which goes with a stop other than None.
  bool last_line_taken;  // what taking the last line returned
  TransferStop stop;
  bool head_accepted;
  bool redirected;
  long status;
  // Left empty by most rows. In RedirectThenOk that is a check of its own: the redirect's "br"
  // must not survive into the accepted 200 answer.
  const char* content_encoding = "";
};

// The rows sit on the edges of the status ranges: 399 and 600 are accepted, 400 and 599 stop the
// transfer. A 3xx status is followed only with a Location that is not blank after trimming;
// otherwise it is accepted as the final answer. A status that does not read as a number, such as
// "2x0", counts as 0 and is accepted. The redirected flag stays set through later heads, as the
// 404 after a 307 shows.
const HeadCase HEAD_CASES[] = {
    {"OkIsAccepted", {"HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\n", "\r\n"}, true,
     TransferStop::None, true, false, 200},
    {"BareLineFeedEndsTheHead", {"HTTP/1.1 200 OK\n", "\n"}, true, TransferStop::None, true, false, 200},
    {"InterimAnswerWaitsForTheRealOne",
     {"HTTP/1.1 100 Continue\r\n", "\r\n"}, true, TransferStop::None, false, false, 100},
    {"InterimThenOk",
     {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 204 No Content\r\n", "\r\n"}, true,
     TransferStop::None, true, false, 204},
    {"RedirectWithLocationIsFollowed",
     {"HTTP/1.1 302 Found\r\n", "location:  http://other.test/x \r\n", "\r\n"}, true,
     TransferStop::None, false, true, 302},
    {"RedirectThenOk",
     {"HTTP/1.1 301 Moved\r\n", "Location: /x\r\n", "Content-Encoding: br\r\n", "\r\n",
      "HTTP/1.1 200 OK\r\n", "\r\n"},
     true, TransferStop::None, true, true, 200},
    {"RedirectWithoutLocationIsAccepted", {"HTTP/1.1 399 Odd\r\n", "\r\n"}, true, TransferStop::None,
     true, false, 399},
    {"EmptyLocationIsNoRedirect", {"HTTP/1.1 302 Found\r\n", "Location:   \r\n", "\r\n"}, true,
     TransferStop::None, true, false, 302},
    {"Status400Stops", {"HTTP/1.1 400 Bad Request\r\n", "\r\n"}, false, TransferStop::FailureStatus,
     false, false, 400},
    {"Status599Stops", {"HTTP/1.1 599 Odd\r\n", "\r\n"}, false, TransferStop::FailureStatus, false,
     false, 599},
    {"Status404AfterRedirectStops",
     {"HTTP/1.1 307 Temporary\r\n", "Location: /gone\r\n", "\r\n", "HTTP/1.1 404 Not Found\r\n", "\r\n"},
     false, TransferStop::FailureStatus, false, true, 404},
    {"Status600IsAccepted", {"HTTP/1.1 600 Odd\r\n", "\r\n"}, true, TransferStop::None, true, false, 600},
    {"UnreadableStatusIsAccepted", {"HTTP/1.1 2x0 Odd\r\n", "\r\n"}, true, TransferStop::None, true,
     false, 0},
    {"ContentEncodingTrimmedAnyCase",
     {"HTTP/1.1 200 OK\r\n", "CONTENT-encoding: \tgzip \r\n", "\r\n"}, true, TransferStop::None, true,
     false, 200, "gzip"},
    {"HeaderLinesAfterTheAcceptedHeadAreNotRead",
     {"HTTP/1.1 200 OK\r\n", "\r\n", "Content-Encoding: gzip\r\n"}, true, TransferStop::None, true,
     false, 200},
};

void PrintTo(const HeadCase& row, std::ostream* out) { *out << row.name; }

class ResponseHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(ResponseHead, EndsWithTheStatusDecision) {
  const HeadCase& row = GetParam();
  Transfer transfer = new_transfer();
  bool taken = true;
  for (std::size_t i = 0; i < row.lines.size(); ++i) {
    taken = transfer.take_header_line(row.lines[i], START);
    // Every line but the last must be taken. The assertion ends the test at once, so a transfer
    // that stopped early is not fed further lines that could hide where it stopped.
    if (i + 1 < row.lines.size()) {
      ASSERT_TRUE(taken) << "stopped at line " << i;
    }
  }
  EXPECT_EQ(taken, row.last_line_taken);
  EXPECT_EQ(transfer.stop, row.stop);
  EXPECT_EQ(transfer.head_accepted, row.head_accepted);
  EXPECT_EQ(transfer.redirected, row.redirected);
  EXPECT_EQ(transfer.status, row.status);
  EXPECT_EQ(transfer.content_encoding, row.content_encoding);
}

INSTANTIATE_TEST_SUITE_P(HttpTransfer, ResponseHead, ::testing::ValuesIn(HEAD_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

// Lines "HTTP/1.1 200 OK", filler, blank: `size` bytes in all.
std::vector<std::string> head_of_size(std::size_t size, const char* status_line = "HTTP/1.1 200 OK\r\n") {
  const std::string start = status_line;
  const std::string filler_name = "X-Fill: ";
  // The filler makes up what the fixed parts leave over: the status line, the "X-Fill: " name, the
  // filler's own line end and the blank line, 2 bytes each. With the default 17-byte status line
  // that is size - 17 - 8 - 2 - 2. The size must be at least the sum of the fixed parts, as the
  // subtraction is unsigned and would wrap.
  const std::size_t filler = size - start.size() - filler_name.size() - 2 - 2;
  return {start, filler_name + std::string(filler, 'f') + "\r\n", "\r\n"};
}

// The trailer rows start 9 bytes below the limit. "X-T: 12" with its line end is 9 bytes and lands
// exactly on the limit, which is still allowed; "X: 1" with its line end adds 6 more and is
// refused. In the row with two full heads the count ends at one limit, not two, because it starts
// again with the second head.
TEST(HttpTransfer, HeadLimitCountsEachHeadAndTheTrailersAfterIt) {
  const struct {
    const char* name;
    std::vector<std::vector<std::string>> heads;
    bool taken;
    std::size_t head_bytes;
  } rows[] = {
      {"AtTheLimit", {head_of_size(RESPONSE_HEAD_LIMIT)}, true, RESPONSE_HEAD_LIMIT},
      {"OneByteOver", {head_of_size(RESPONSE_HEAD_LIMIT + 1)}, false, RESPONSE_HEAD_LIMIT + 1},
      // A redirect's head does not count towards the next one.
      {"EachHeadOnItsOwn",
       {head_of_size(RESPONSE_HEAD_LIMIT, "HTTP/1.1 100 Continue\r\n"), head_of_size(RESPONSE_HEAD_LIMIT)},
       true, RESPONSE_HEAD_LIMIT},
      {"TrailerPastTheLimit", {head_of_size(RESPONSE_HEAD_LIMIT - 9), {"X-T: 12\r\n", "X: 1\r\n"}}, false,
       RESPONSE_HEAD_LIMIT + 6},
      {"TrailerUpToTheLimit", {head_of_size(RESPONSE_HEAD_LIMIT - 9), {"X-T: 12\r\n"}}, true,
       RESPONSE_HEAD_LIMIT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Transfer transfer = new_transfer();
    bool taken = true;
    for (const auto& head : row.heads) {
      // Once a line is refused, the short circuit keeps the remaining lines away from the
      // transfer, so the byte count checked below is the one at the moment of the stop.
      for (const auto& line : head) taken = taken && transfer.take_header_line(line, START);
    }
    EXPECT_EQ(taken, row.taken);
    EXPECT_EQ(transfer.stop, row.taken ? TransferStop::None : TransferStop::HeadTooLarge);
    // The refused line is part of the count, which is why the failing rows expect a value above
    // the limit and the failure text can name the real size.
    EXPECT_EQ(transfer.head_bytes, row.head_bytes);
  }
}

TEST(HttpTransfer, BodyLimitRefusesTheWholePieceThatPassesIt) {
  // Leaves room for exactly 10 more bytes, so a last piece of 10 fills the body to the limit and
  // one of 11 passes it by a single byte.
  const std::string most(RESPONSE_BODY_LIMIT - 10, 'b');
  const struct {
    const char* name;
    std::size_t last_piece;
    // The body length the server announced, if any. It goes in with the first piece.
    std::optional<std::int64_t> announced;
    bool taken;
  } rows[] = {
      {"UpToTheLimit", 10, std::nullopt, true},
      {"OneByteOver", 11, std::nullopt, false},
      {"AnnouncedOverTheLimit", 11, static_cast<std::int64_t>(RESPONSE_BODY_LIMIT) * 2, false},
      {"AnnouncedAtTheLimit", 10, static_cast<std::int64_t>(RESPONSE_BODY_LIMIT), true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Transfer transfer = new_transfer();
    // The first piece must be taken even when twice the limit is announced: the announcement alone
    // refuses nothing, and the bytes that really arrive decide.
    ASSERT_TRUE(transfer.take_body(most, row.announced, START));
    const std::string last(row.last_piece, 'e');
    EXPECT_EQ(transfer.take_body(last, std::nullopt, START), row.taken);
    EXPECT_EQ(transfer.stop, row.taken ? TransferStop::None : TransferStop::BodyTooLarge);
    // Nothing of a refused piece is kept.
    const std::string expected = most + (row.taken ? last : "");
    EXPECT_EQ(transfer.body.size(), expected.size());
    // The contents are compared as a plain true or false, so a mismatch does not print megabytes
    // of body. The form with both end iterators also copes with unequal lengths.
    EXPECT_TRUE(std::equal(transfer.body.begin(), transfer.body.end(), expected.begin(), expected.end()));
  }
}

// One progress call: when it came, curl's body count then, and what it returned.
struct Progress {
  // Counted from START and not from the previous call.
  int at_ms;
  // A running total, not the bytes since the last call.
  std::int64_t downloaded;
  bool goes_on;
};

// With a 2 s time-out, silence is measured from the last new byte: 100 bytes at 1500 let 3499 pass
// and stop at 3500. The rate window opens with the first bytes, not at START. Opened with 1 byte
// at 0, it has 128 - 1 = 127 bytes at 2000 and fails, while 129 - 1 = 128 passes. The next window
// then starts from 129, so 256 at 4000 is again 127 and fails.
struct ProgressCase {
  const char* name;
  std::vector<Progress> calls;
  TransferStop stop;
};

// A 2 s stall time-out: a window must bring 128 bytes.
const ProgressCase PROGRESS_CASES[] = {
    {"SilenceForAWholeStallTimeOut", {{1000, 0, true}, {1999, 0, true}, {2000, 0, false}},
     TransferStop::Stalled},
    {"BytesRestartTheStall",
     {{1500, 100, true}, {3000, 100, true}, {3499, 100, true}, {3500, 100, false}},
     TransferStop::Stalled},
    {"TrickleBelowTheRateOverAWindow", {{0, 1, true}, {1000, 50, true}, {2000, 128, false}},
     TransferStop::TooSlow},
    {"TrickleAtTheRateStartsTheNextWindow",
     {{0, 1, true}, {2000, 129, true}, {3999, 200, true}, {4000, 256, false}},
     TransferStop::TooSlow},
    {"SlowFirstAnswerIsJudgedByTheStallOnly",
     {{1900, 0, true}, {3800, 10, true}, {5000, 600, true}}, TransferStop::None},
    // curl counts the body again from 0 after a redirect: by 2 s, 300 + 300
    // more bytes arrived since the window began (at 1000), not 600 - 1000.
    {"BodyCountedAcrossARedirect", {{0, 1000, true}, {500, 300, true}, {2000, 600, true}},
     TransferStop::None},
};

void PrintTo(const ProgressCase& row, std::ostream* out) { *out << row.name; }

class TransferProgress : public ::testing::TestWithParam<ProgressCase> {};

// The calls share one transfer and must run in order, since each is judged against the byte counts
// and times left by the ones before.
TEST_P(TransferProgress, StopsAStalledOrTooSlowTransfer) {
  const ProgressCase& row = GetParam();
  Transfer transfer = new_transfer(2000ms);
  for (const Progress& call : row.calls) {
    SCOPED_TRACE(call.at_ms);
    // Bytes that are new in a call count before the silence is judged: 10 bytes first seen at 3800
    // keep the transfer going, although nothing had come since START.
    EXPECT_EQ(transfer.check_progress(call.downloaded, START + std::chrono::milliseconds(call.at_ms)),
              call.goes_on);
  }
  EXPECT_EQ(transfer.stop, row.stop);
}

INSTANTIATE_TEST_SUITE_P(HttpTransfer, TransferProgress, ::testing::ValuesIn(PROGRESS_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

// The body alone brings 3 - 1 = 2 bytes in this window, far below the 128 that 2 s ask for, so the
// last check can pass only if header bytes are added to the count.
TEST(HttpTransfer, HeadBytesCountTowardsTheRate) {
  Transfer transfer = new_transfer(2000ms);
  ASSERT_TRUE(transfer.take_header_line("HTTP/1.1 200 OK\r\n", START));
  // This first body byte opens the window at START. The status line was taken before it and so
  // belongs to the time before the window.
  ASSERT_TRUE(transfer.check_progress(1, START));
  const std::string filler = "X-Fill: " + std::string(500, 'f') + "\r\n";  // 510 bytes
  // Arrives 1 ms before the window closes, so its bytes still fall inside it.
  ASSERT_TRUE(transfer.take_header_line(filler, START + 1999ms));
  // 510 head bytes and 2 body bytes since the window began: just the rate.
  EXPECT_TRUE(transfer.check_progress(3, START + 2000ms));
  EXPECT_EQ(transfer.stop, TransferStop::None);
}

// The minimum works out at 64 bytes for each second of the time-out: 1.5 s give 96 and 60 s give
// 3840. Fractions are cut off, as 999 ms would be 63.9 and must give 63.
TEST(HttpTransfer, MinWindowBytesFollowTheStallTimeOut) {
  const struct {
    std::chrono::milliseconds stall;
    std::int64_t bytes;
  } rows[] = {{2000ms, 128}, {1500ms, 96}, {60s, 3'840}, {999ms, 63}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stall.count());
    EXPECT_EQ(min_window_bytes(row.stall), row.bytes);
  }
}

}  // namespace
}  // namespace quellan
