// One Fetcher shared by the eight download threads of a run: every fetch
// gets its own body, and the threads reuse each other's connections.
// Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "install/fetcher.hpp"
#include "test_http_server.hpp"

namespace quellan {
namespace {

constexpr int THREADS = 8;
constexpr int FETCHES_PER_THREAD = 12;

std::string bytes_from_seed(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

std::string chunk_name(int thread, int fetch) {
  return "chunks/c" + std::to_string(thread) + "-" + std::to_string(fetch);
}

TEST(FetcherConcurrency, EightThreadsShareOneFetcherAndItsConnections) {
  test::TestHttpServer server;
  std::vector<std::vector<std::string>> expected(THREADS);
  for (int thread = 0; thread < THREADS; ++thread) {
    for (int fetch = 0; fetch < FETCHES_PER_THREAD; ++fetch) {
      const auto seed = static_cast<std::uint32_t>(thread * 1000 + fetch);
      expected[static_cast<std::size_t>(thread)].push_back(bytes_from_seed(20'000 + seed % 7919, seed));
      server.put("/download/" + chunk_name(thread, fetch), expected[static_cast<std::size_t>(thread)].back());
    }
  }
  const Fetcher fetcher(Site::from_text(server.url()));

  // Each thread writes only its own slot; a failure in between (every fourth
  // fetch asks for a missing chunk) must not disturb the handle's next use.
  std::vector<std::vector<std::string>> outcomes(THREADS);
  {
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < THREADS; ++thread) {
      threads.emplace_back([&fetcher, &outcomes, thread] {
        auto& mine = outcomes[static_cast<std::size_t>(thread)];
        for (int fetch = 0; fetch < FETCHES_PER_THREAD; ++fetch) {
          if (fetch % 4 == 3) {
            auto missing = fetcher.fetch("chunks/missing");
            mine.push_back(missing.ok() ? "unexpected body" : render_error(missing.error()));
          }
          auto body = fetcher.fetch(chunk_name(thread, fetch));
          mine.push_back(body.ok() ? std::string(body->begin(), body->end())
                                   : render_error(body.error()));
        }
      });
    }
  }

  const std::string missing_line =
      "fetching " + server.url("/download/chunks/missing") + ": http status: 404";
  for (int thread = 0; thread < THREADS; ++thread) {
    SCOPED_TRACE("thread " + std::to_string(thread));
    const auto& mine = outcomes[static_cast<std::size_t>(thread)];
    std::size_t next = 0;
    for (int fetch = 0; fetch < FETCHES_PER_THREAD; ++fetch) {
      if (fetch % 4 == 3) {
        EXPECT_EQ(mine.at(next++), missing_line);
      }
      EXPECT_TRUE(mine.at(next++) == expected[static_cast<std::size_t>(thread)][static_cast<std::size_t>(fetch)])
          << "fetch " << fetch << " returned the wrong body";
    }
  }
  // A failure status ends its transfer at the head, which costs that
  // connection; every other fetch reuses an idle one, so no more connections
  // are opened than threads fetch at once, plus one per failure.
  constexpr int FAILURES = THREADS * (FETCHES_PER_THREAD / 4);
  EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(THREADS * FETCHES_PER_THREAD + FAILURES));
  EXPECT_LE(server.connection_count(), static_cast<std::size_t>(THREADS + FAILURES));
}

TEST(FetcherConcurrency, ThreadsTakeOverIdleConnectionsOfOtherThreads) {
  test::TestHttpServer server;
  server.put("/download/a", "a");
  const Fetcher fetcher(Site::from_text(server.url()));

  // One thread after another, each new: every fetch finds the connection
  // the previous thread left idle.
  for (int thread = 0; thread < THREADS; ++thread) {
    std::jthread([&fetcher] {
      auto body = fetcher.fetch("a");
      EXPECT_TRUE(body.ok()) << render_error(body.error());
    });
  }
  EXPECT_EQ(server.connection_count(), 1u);
}

}  // namespace
}  // namespace quellan
