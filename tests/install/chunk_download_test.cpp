// download_chunks against a test server: what is handed on, the progress it
// reports, and every failure as the player reads it (render_error).
#include "install/chunk_download.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "patch/src/chunk/chunk_id.hpp"
#include "progress_log.hpp"
#include "seeded_bytes.hpp"
#include "site_requests.hpp"
#include "system_error_text.hpp"
#include "temp_dir.hpp"
#include "test_http_server.hpp"
#include "test_site.hpp"
#include "unused_port.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::seeded_bytes;
using testing::zstd_frame;

// Ten times 1024 * 1024 bytes. BodyOverTheLimit serves one byte more than this and expects the
// same number spelled out in its message, so the two change together.
constexpr std::size_t BODY_LIMIT = 10'485'760;

// Byte for byte, zeros included, since the string is built from a range and not from a C string.
std::string as_text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// `a` comes in by value, so the caller's bytes stay as they were.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The cast to unsigned char matters: std::toupper is undefined for a negative char. Of a hex id
// only the letters change.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// `text` with every "ID" and "URL" replaced.
std::string expand(std::string text, const std::string& id, const std::string& url) {
  // The URL goes in first and the id second, so the second pass also reads the URL just inserted.
  // That does no harm: hex digits hold no "I", and the path is in lower case.
  for (const auto& [token, value] : {std::pair{std::string("URL"), url}, std::pair{std::string("ID"), id}}) {
    // The search resumes behind the inserted value, so a value that held its own token could not
    // make this loop run forever.
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
      text.replace(at, token.size(), value);
    }
  }
  return text;
}

// Chunks served from memory by a test server; what the download hands on is
// kept by id.
class ChunkDownload : public ::testing::Test {
 public:
  // Serves `payload` as the chunk named `id`.
  void serve(const std::string& id, const Bytes& payload) {
    // The payload goes out as given, neither compressed nor compared with `id`. The cases below
    // rely on that to serve broken frames and content that belongs to another id.
    server_.put("/download/chunks/" + id, as_text(payload));
  }
  // The chunk of `content`, served as one zstd frame.
  ChunkRef serve_chunk(const Bytes& content) {
    // Id and size describe the content before compression; the size of the frame on the wire
    // appears nowhere in the ChunkRef.
    ChunkRef chunk{chunk_id(content), content.size()};
    serve(chunk.hash, zstd_frame(content));
    return chunk;
  }
  std::string chunk_url(const std::string& id) const { return server_.url("/download/chunks/" + id); }

 protected:

  // Runs download_chunks over `chunks` with a receiver that records into received_. The total
  // given for the progress is the sum of the uncompressed sizes.
  Result<void> download(const std::vector<ChunkRef>& chunks, const Fetcher& fetcher) {
    std::vector<const ChunkRef*> refs;
    std::uint64_t total = 0;
    // By reference, because its address is kept: a loop copy would leave refs pointing at an
    // object that is gone.
    for (const ChunkRef& chunk : chunks) {
      refs.push_back(&chunk);
      total += chunk.size;
    }
    // The download's threads may call this at the same time, so received_ is changed only under
    // the lock. refuse_ is read without it, which holds as long as a test sets it before the
    // download starts.
    const auto receive = [&](std::size_t item, std::span<const std::uint8_t> bytes) -> Result<void> {
      if (refuse_) return EngineError::wrap("the receiver refuses");
      const std::lock_guard lock(mutex_);
      // EXPECT and not ASSERT: a gtest ASSERT returns void, which doesn't compile in a lambda that
      // returns a Result. A list naming the same id twice would fail here as well.
      EXPECT_FALSE(received_.contains(refs[item]->hash)) << "received twice";
      // The span doesn't own its bytes, so they are copied to be compared after the download.
      received_[refs[item]->hash] = Bytes(bytes.begin(), bytes.end());
      return {};
    };
    return download_chunks(refs, fetcher, sink_, total, receive);
  }
  Result<void> download(const std::vector<ChunkRef>& chunks) { return download(chunks, fetcher_); }

  // In id order, as the map keeps them, not in the order of arrival. Takes no lock, so call it
  // only once the download has returned.
  std::vector<std::string> received_ids() const {
    std::vector<std::string> ids;
    for (const auto& [id, bytes] : received_) ids.push_back(id);
    return ids;
  }

  std::mutex mutex_;
  std::map<std::string, Bytes> received_;
  bool refuse_ = false;
  // Must stay above fetcher_: members are initialised in the order they are declared, and fetcher_
  // asks this server for its URL.
  test::TestHttpServer server_;
  // Retries as a run makes them, without waiting between tries.
  static RetryPolicy unwaited_retries() {
    // Only the sleep is replaced; the number of tries stays at its default, which the cases that
    // count requests up to ATTEMPTS depend on.
    RetryPolicy policy;
    policy.sleep = [](std::chrono::milliseconds) {};
    return policy;
  }
  Fetcher fetcher_{Site::from_text(server_.url()), {}, unwaited_retries()};
  testing::ProgressLog progress_;
  // Made from progress_, so it has to be declared after it.
  ProgressSink sink_ = progress_.sink();
};

TEST_F(ChunkDownload, EmptyListSucceedsWithoutProgressOrRequests) {
  auto downloaded = download({});
  ASSERT_TRUE(downloaded.ok()) << render_error(downloaded.error());
  EXPECT_TRUE(progress_.calls().empty());
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(received_.empty());
}

TEST_F(ChunkDownload, HandsOnEveryChunkAndReportsTheRunningSums) {
  const std::vector<Bytes> contents = {seeded_bytes(10, 1), seeded_bytes(20, 2), seeded_bytes(30, 3)};
  std::vector<ChunkRef> chunks;
  for (const Bytes& content : contents) chunks.push_back(serve_chunk(content));

  auto downloaded = download(chunks);
  ASSERT_TRUE(downloaded.ok()) << render_error(downloaded.error());
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(received_[chunks[i].hash], contents[i]);
  }
  EXPECT_EQ(received_.size(), 3u);
  // Three requests for three chunks: none was asked for twice.
  EXPECT_EQ(test::requested_chunks(server_.requests()).size(), 3u);

  // Calls may arrive out of order; sorted, each step is one chunk's size and
  // the last is the total. (0, total) is the synchronisation's call, not this one's.
  auto calls = progress_.calls();
  ASSERT_EQ(calls.size(), 3u);
  // Pairs sort by their first member, the running sum. If the chunks finish as 20, 10, 30, the
  // sums are 20, 30, 60 and the differences give 20, 10, 30 back.
  std::sort(calls.begin(), calls.end());
  // A multiset, since which chunk finishes first differs from run to run; only the set of steps is
  // fixed.
  std::multiset<std::uint64_t> steps;
  std::uint64_t previous = 0;
  for (const auto& [done, total] : calls) {
    EXPECT_EQ(total, 60u);
    steps.insert(done - previous);
    previous = done;
  }
  EXPECT_EQ(previous, 60u);
  EXPECT_EQ(steps, (std::multiset<std::uint64_t>{10, 20, 30}));
}

// One chunk whose answer is odd in some way.
struct OneChunkCase {
  // Becomes part of the gtest test name, so it must be unique among the rows and hold only letters
  // and digits.
  std::string name;
  // Serves whatever the case needs and returns the chunk to download.
  std::function<ChunkRef(ChunkDownload&, test::TestHttpServer&)> prepare;
  std::string error;  // "ID"/"URL" stand for the chunk's id and URL; empty: success
  bool receiver_refuses = false;
  // Requests for the chunk: a failure that stands is not asked again.
  std::size_t requests = 1;
};

// Read from the default timing instead of written as a number, so the expected request counts
// follow a change there.
constexpr std::size_t ATTEMPTS = RetryTiming{}.max_attempts;

class ChunkDownloadOneChunk : public ChunkDownload, public ::testing::WithParamInterface<OneChunkCase> {};

// A row that expects success must serve exactly these bytes, because the test compares what was
// received with CONTENT.
const Bytes CONTENT = seeded_bytes(300'000, 7);

// Returns the chunk it was given, so that a case can serve and return in one expression.
ChunkRef put_as(ChunkDownload& fixture, const ChunkRef& chunk, const Bytes& payload) {
  fixture.serve(chunk.hash, payload);
  return chunk;
}

const OneChunkCase ONE_CHUNK_CASES[] = {
    {"TwoFramesMakeOneChunk",
     [](ChunkDownload& f, test::TestHttpServer&) {
       // 100,000 bytes in the first frame and 200,000 in the second. A decoder that stopped at the
       // end of the first frame would come out short.
       const Bytes front(CONTENT.begin(), CONTENT.begin() + 100'000);
       const Bytes back(CONTENT.begin() + 100'000, CONTENT.end());
       return put_as(f, {chunk_id(CONTENT), CONTENT.size()}, concat(zstd_frame(front), zstd_frame(back)));
     },
     ""},
    {"DecodesToOneByteMore",
     [](ChunkDownload& f, test::TestHttpServer&) {
       // The chunk promises 299,999 bytes and the frame holds 300,000. The id matches the first
       // 299,999, so cutting the output at the promised size would verify; the extra byte itself
       // has to be noticed.
       const Bytes shorter(CONTENT.begin(), CONTENT.end() - 1);
       return put_as(f, {chunk_id(shorter), shorter.size()}, zstd_frame(CONTENT));
     },
     "chunk ID arrived corrupted"},
    {"DecodesToOneByteLess",
     [](ChunkDownload& f, test::TestHttpServer&) {
       // The reverse: a complete, valid frame of 299,999 bytes for a chunk of 300,000.
       const Bytes shorter(CONTENT.begin(), CONTENT.end() - 1);
       return put_as(f, {chunk_id(CONTENT), CONTENT.size()}, zstd_frame(shorter));
     },
     "chunk ID arrived corrupted"},
    {"ExpandsFarPastItsSize",
     [](ChunkDownload& f, test::TestHttpServer&) {
       // 16 MiB of zeros compress to a body far below BODY_LIMIT, so the fetch succeeds and the
       // decoded size has to stop it. The first 1000 bytes would even match the id.
       const Bytes zeros(1000, 0);
       return put_as(f, {chunk_id(zeros), zeros.size()}, zstd_frame(Bytes(16u << 20, 0)));
     },
     "chunk ID arrived corrupted"},
    {"RightLengthOtherContent",
     [](ChunkDownload& f, test::TestHttpServer&) {
       // The length is right, so only the hash can tell this content from the chunk's.
       return put_as(f, {chunk_id(CONTENT), CONTENT.size()}, zstd_frame(seeded_bytes(CONTENT.size(), 8)));
     },
     "chunk ID arrived corrupted"},
    {"UpperCaseIdNeverVerifies",
     [](ChunkDownload& f, test::TestHttpServer&) {
       // Served under the upper-case id too, so the fetch succeeds and the content is right. It
       // fails because the computed id is in lower case and the comparison minds the case.
       return put_as(f, {upper(chunk_id(CONTENT)), CONTENT.size()}, zstd_frame(CONTENT));
     },
     "chunk ID arrived corrupted"},
    {"EmptyBody",
     [](ChunkDownload& f, test::TestHttpServer&) {
       return put_as(f, {chunk_id(CONTENT), CONTENT.size()}, {});
     },
     "incomplete frame"},
    {"PayloadCutShort",
     [](ChunkDownload& f, test::TestHttpServer&) {
       // The server sends the shortened frame as a complete body. Nothing is wrong with the
       // transfer, so it isn't asked again: one request, unlike ResetMidBodyIsFetchedAgain.
       const Bytes frame = zstd_frame(CONTENT);
       return put_as(f, {chunk_id(CONTENT), CONTENT.size()}, Bytes(frame.begin(), frame.end() - 10));
     },
     "incomplete frame"},
    {"NotZstandard",
     [](ChunkDownload& f, test::TestHttpServer&) {
       return put_as(f, {chunk_id(CONTENT), CONTENT.size()}, testing::to_bytes("not zstd at all"));
     },
     "Unknown frame descriptor"},
    {"NotFound",
     [](ChunkDownload&, test::TestHttpServer&) { return ChunkRef{chunk_id(CONTENT), CONTENT.size()}; },
     "fetching URL: http status: 404"},
    {"ServerError",
     [](ChunkDownload&, test::TestHttpServer& server) {
       const ChunkRef chunk{chunk_id(CONTENT), CONTENT.size()};
       // A 500 stands after one request, while the 503 in the cases below is tried again.
       server.answer_status("/download/chunks/" + chunk.hash, 500);
       return chunk;
     },
     "fetching URL: http status: 500"},
    {"BodyOverTheLimit",
     [](ChunkDownload& f, test::TestHttpServer&) {
       // The zeros aren't a zstd frame either; the expected message shows that the limit is hit
       // before anything is decoded.
       return put_as(f, {chunk_id(CONTENT), CONTENT.size()}, Bytes(BODY_LIMIT + 1, 0));
     },
     "the response body is larger than request limit: 10485760"},
    {"ResetMidBodyIsFetchedAgain",
     [](ChunkDownload&, test::TestHttpServer& server) {
       const ChunkRef chunk{chunk_id(CONTENT), CONTENT.size()};
       const Bytes frame = zstd_frame(CONTENT);
       const std::string path = "/download/chunks/" + chunk.hash;
       server.put(path, as_text(frame));
       server.answer_dropped(path, as_text(frame), frame.size() / 2);
       // Only the first request gets the dropped answer; the second gets the whole frame put
       // above, which makes two requests.
       server.answer_first(path, 1);
       return chunk;
     },
     "", false, 2},
    {"BusyServerIsAskedAgain",
     [](ChunkDownload&, test::TestHttpServer& server) {
       const ChunkRef chunk{chunk_id(CONTENT), CONTENT.size()};
       const std::string path = "/download/chunks/" + chunk.hash;
       server.put(path, as_text(zstd_frame(CONTENT)));
       server.answer_status(path, 503);
       // Two answers of 503, then the frame: three requests, so the default number of tries must
       // be at least three.
       server.answer_first(path, 2);
       return chunk;
     },
     "", false, 3},
    {"BusyUntilTheTriesRunOut",
     [](ChunkDownload&, test::TestHttpServer& server) {
       const ChunkRef chunk{chunk_id(CONTENT), CONTENT.size()};
       // Without answer_first the 503 never gives way, and the requests end at ATTEMPTS.
       server.answer_status("/download/chunks/" + chunk.hash, 503);
       return chunk;
     },
     "fetching URL: http status: 503", false, ATTEMPTS},
    {"ReceiverFails",
     [](ChunkDownload& f, test::TestHttpServer&) {
       // The chunk itself is good; the error comes from the receiver. It is passed on unchanged,
       // the chunk isn't fetched again and no progress is reported for it.
       return put_as(f, {chunk_id(CONTENT), CONTENT.size()}, zstd_frame(CONTENT));
     },
     "the receiver refuses", true},
};

TEST_P(ChunkDownloadOneChunk, HandsOnOnlyVerifiedContent) {
  const OneChunkCase& row = GetParam();
  const ChunkRef chunk = row.prepare(*this, server_);
  refuse_ = row.receiver_refuses;

  auto downloaded = download({chunk});
  // Checked ahead of the branch, so that the count holds for successes and failures alike.
  EXPECT_EQ(test::requested_chunks(server_.requests()).size(), row.requests);
  if (row.error.empty()) {
    ASSERT_TRUE(downloaded.ok()) << render_error(downloaded.error());
    EXPECT_EQ(received_[chunk.hash], CONTENT);
    EXPECT_EQ(received_ids(), std::vector<std::string>{chunk.hash});
    // A single chunk is both the first step and the whole, so the one call reads (size, size).
    EXPECT_EQ(progress_.calls(), (std::vector<testing::ProgressCall>{{chunk.size, chunk.size}}));
    return;
  }
  ASSERT_FALSE(downloaded.ok());
  EXPECT_EQ(render_error(downloaded.error()), expand(row.error, chunk.hash, chunk_url(chunk.hash)));
  EXPECT_TRUE(received_.empty());
  EXPECT_TRUE(progress_.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, ChunkDownloadOneChunk, ::testing::ValuesIn(ONE_CHUNK_CASES),
                         [](const auto& row_info) { return row_info.param.name; });

TEST_F(ChunkDownload, OneMissingChunkAmongAHundredLeavesTheOthersReceived) {
  std::vector<ChunkRef> chunks;
  std::vector<Bytes> contents;
  constexpr std::size_t MISSING = 37;
  for (std::size_t i = 0; i < 100; ++i) {
    // Size and seed both vary with `i`, which keeps the hundred ids distinct.
    contents.push_back(seeded_bytes(2'000 + i, 100 + i));
    chunks.push_back({chunk_id(contents.back()), contents.back().size()});
    if (i != MISSING) serve(chunks.back().hash, zstd_frame(contents.back()));
  }

  auto downloaded = download(chunks);
  ASSERT_FALSE(downloaded.ok());
  EXPECT_EQ(render_error(downloaded.error()),
            "fetching " + chunk_url(chunks[MISSING].hash) + ": http status: 404");
  // The failing thread stops; the others go on until the queue is empty.
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    SCOPED_TRACE(i);
    if (i == MISSING) {
      // Asks with contains, since operator[] would insert an empty entry and spoil the count of 99
      // below.
      EXPECT_FALSE(received_.contains(chunks[i].hash));
    } else {
      EXPECT_EQ(received_[chunks[i].hash], contents[i]);
    }
  }
  EXPECT_EQ(received_.size(), 99u);
  auto requested = test::requested_chunks(server_.requests());
  std::sort(requested.begin(), requested.end());
  // Once sorted, equal ids stand side by side, so no adjacent pair means no repeats. The missing
  // chunk counts among the hundred: its 404 is asked for once.
  EXPECT_EQ(std::adjacent_find(requested.begin(), requested.end()), requested.end()) << "a chunk fetched twice";
  EXPECT_EQ(requested.size(), 100u);
  EXPECT_EQ(progress_.calls().size(), 99u);
}

// Every request fails: each thread fails on the first chunk it takes, once
// its tries run out, and the call reports one of those failures.
TEST_F(ChunkDownload, EveryThreadStopsAtItsFirstFailure) {
  std::vector<ChunkRef> chunks;
  for (std::size_t i = 0; i < 20; ++i) {
    const Bytes content = seeded_bytes(1'000, 200 + i);
    chunks.push_back({chunk_id(content), content.size()});
    server_.answer_status("/download/chunks/" + chunks.back().hash, 503);
  }

  auto downloaded = download(chunks);
  ASSERT_FALSE(downloaded.ok());
  const auto requested = test::requested_chunks(server_.requests());
  // Needs at least as many chunks as threads: with fewer than DOWNLOAD_THREADS in the list, some
  // threads would find nothing to fail on.
  EXPECT_EQ(requested.size(), DOWNLOAD_THREADS * ATTEMPTS);
  // As many different ids as threads: the tries of one thread all go to the same chunk, and it
  // takes no second one afterwards.
  EXPECT_EQ(std::set<std::string>(requested.begin(), requested.end()).size(), DOWNLOAD_THREADS);
  std::set<std::string> possible;
  for (const std::string& id : requested) possible.insert("fetching " + chunk_url(id) + ": http status: 503");
  EXPECT_TRUE(possible.contains(render_error(downloaded.error()))) << render_error(downloaded.error());
  EXPECT_TRUE(received_.empty());
  EXPECT_TRUE(progress_.calls().empty());
}

TEST_F(ChunkDownload, UnreachableSiteFailsWithAConnectionLineForOneChunk) {
  const Fetcher unreachable(Site::from_text("http://127.0.0.1:" + std::to_string(test::unused_port())));
  std::vector<ChunkRef> chunks;
  std::set<std::string> possible;
  for (std::size_t i = 0; i < 12; ++i) {
    const Bytes content = seeded_bytes(1'000, 300 + i);
    chunks.push_back({chunk_id(content), content.size()});
    // Which chunk's failure is reported depends on the threads, so the message for each of the
    // twelve is accepted.
    possible.insert("fetching " + unreachable.download_base() + "/chunks/" + chunks.back().hash +
                    ": connection failed");
  }

  auto downloaded = download(chunks, unreachable);
  ASSERT_FALSE(downloaded.ok());
  EXPECT_TRUE(possible.contains(render_error(downloaded.error()))) << render_error(downloaded.error());
  EXPECT_TRUE(received_.empty());
  EXPECT_TRUE(progress_.calls().empty());
}

// Two in a hundred requests break mid-body: each is asked again, and the
// download completes having fetched those two chunks twice and no other.
TEST_F(ChunkDownload, ResetsMidBodyAreFetchedAgainAndTheDownloadCompletes) {
  std::vector<ChunkRef> chunks;
  std::vector<Bytes> contents;
  const std::set<std::size_t> broken = {13, 71};
  for (std::size_t i = 0; i < 100; ++i) {
    contents.push_back(seeded_bytes(20'000 + i, 500 + i));
    chunks.push_back(serve_chunk(contents.back()));
    if (broken.contains(i)) {
      const std::string path = "/download/chunks/" + chunks.back().hash;
      const std::string payload = as_text(zstd_frame(contents.back()));
      // The length announced is for the whole payload but half of it arrives, and only for the
      // first request; the retry gets the frame that serve_chunk put there.
      server_.answer_dropped(path, payload, payload.size() / 2);
      server_.answer_first(path, 1);
    }
  }

  auto downloaded = download(chunks);
  ASSERT_TRUE(downloaded.ok()) << render_error(downloaded.error());
  EXPECT_EQ(received_.size(), chunks.size());
  for (std::size_t i = 0; i < chunks.size(); ++i) EXPECT_EQ(received_[chunks[i].hash], contents[i]) << i;
  std::map<std::string, int> asked;
  for (const auto& id : test::requested_chunks(server_.requests())) ++asked[id];
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    // 102 requests in all: two for chunks 13 and 71, one for each of the other 98.
    EXPECT_EQ(asked[chunks[i].hash], broken.contains(i) ? 2 : 1) << i;
  }
}

// In list order as far as the threads keep one: files fill front to back.
TEST_F(ChunkDownload, TakesTheChunksInListOrder) {
  std::vector<ChunkRef> chunks;
  for (std::size_t i = 0; i < 40; ++i) chunks.push_back(serve_chunk(seeded_bytes(500 + i, 400 + i)));
  ASSERT_TRUE(download(chunks).ok());
  const auto requested = test::requested_chunks(server_.requests());
  ASSERT_EQ(requested.size(), chunks.size());
  // The threads take the next chunk each time one is done: none of the
  // first requests (one a thread) is for a chunk past twice as many.
  for (std::size_t i = 0; i < DOWNLOAD_THREADS; ++i) {
    // Looks up the chunk's position in the list by its id. An id that isn't in the list would give
    // 40, the end.
    const auto at = std::find_if(chunks.begin(), chunks.end(), [&](const ChunkRef& c) { return c.hash == requested[i]; });
    EXPECT_LT(at - chunks.begin(), 2 * static_cast<std::ptrdiff_t>(DOWNLOAD_THREADS)) << requested[i];
  }
}

}  // namespace
}  // namespace quellan
