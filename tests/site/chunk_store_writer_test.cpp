#include "chunk_store_writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "files/decompress.hpp"
#include "files/file_reader.hpp"
#include "files/os_error.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/path_text.hpp"
#include "scratch_dir.hpp"
#include "seeded_bytes.hpp"

namespace quellan::site {
namespace {

std::vector<std::uint8_t> decode_file(const std::filesystem::path& path, std::uint64_t limit) {
  const Result<std::vector<std::uint8_t>> payload = read_whole_file(path, UINT64_MAX);
  EXPECT_TRUE(payload.ok()) << path;
  if (!payload) return {};
  Result<std::vector<std::uint8_t>> decoded = decompress(*payload, limit);
  EXPECT_TRUE(decoded.ok());
  if (!decoded) return {};
  return std::move(decoded).value();
}

const std::system_error REFUSAL(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "no thread to spare");

// Starts the first `allowed` threads and refuses the rest as std::thread
// does when the system has none to spare; nullopt starts every thread.
ThreadStarter starter(std::optional<unsigned> allowed) {
  if (!allowed) return start_system_thread;
  auto calls = std::make_shared<unsigned>(0);
  return [allowed = *allowed, calls](std::function<void()> body) {
    if ((*calls)++ >= allowed) throw REFUSAL;
    return std::thread(std::move(body));
  };
}

std::vector<std::vector<std::uint8_t>> some_chunks() {
  std::vector<std::vector<std::uint8_t>> chunks;
  for (std::uint64_t seed = 0; seed < 20; ++seed) {
    // Random and repetitive content alike.
    chunks.push_back(seed % 2 == 0 ? testing::seeded_bytes(100'000 + seed, seed)
                                   : std::vector<std::uint8_t>(300'000, static_cast<std::uint8_t>(seed)));
  }
  return chunks;
}

TEST(ChunkStoreWriter, WritesEachChunkAsAFrameUnderItsId) {
  // However many of its workers the system lets start, as long as one does.
  struct Row {
    unsigned threads;
    std::optional<unsigned> allowed;
  };
  for (const Row& row : {Row{3, std::nullopt}, Row{1, std::nullopt}, Row{3, 1u}, Row{3, 2u}}) {
    SCOPED_TRACE(::testing::Message() << row.threads << " threads, "
                                      << (row.allowed ? std::to_string(*row.allowed) : "all")
                                      << " start");
    testing::ScratchDir store;
    const std::vector<std::vector<std::uint8_t>> chunks = some_chunks();
    std::uint64_t total = 0;
    {
      ChunkStoreWriter writer(store.path(), 3, row.threads, starter(row.allowed));
      for (const auto& chunk : chunks) {
        ASSERT_TRUE(writer.add(chunk_id(chunk), chunk).ok());
        total += chunk.size();
      }
      const Result<ChunkStoreTotals> totals = writer.finish();
      ASSERT_TRUE(totals.ok());
      EXPECT_EQ(totals->chunks, chunks.size());
      EXPECT_EQ(totals->bytes, total);
      std::uint64_t on_disk = 0;
      for (const auto& entry : std::filesystem::directory_iterator(store.path())) on_disk += entry.file_size();
      EXPECT_EQ(totals->compressed_bytes, on_disk);
      EXPECT_LT(on_disk, total);  // the repetitive half compresses
    }
    for (const auto& chunk : chunks) {
      const std::string id = chunk_id(chunk);
      SCOPED_TRACE(id);
      EXPECT_EQ(decode_file(store.path() / id, chunk.size()), chunk);
    }
  }
}

TEST(ChunkStoreWriter, WithNoWorkerStartedRefusesEveryChunkAtOnce) {
  for (const unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    testing::ScratchDir store;
    const std::string expected =
        std::string("failed to start a chunk writing thread: ") + REFUSAL.what();
    ChunkStoreWriter writer(store.path(), 1, threads, starter(0));
    // More chunks than the queue holds: a writer that queued them would block.
    for (const auto& chunk : some_chunks()) {
      const Result<void> added = writer.add(chunk_id(chunk), chunk);
      ASSERT_FALSE(added.ok());
      EXPECT_EQ(render_error(added.error()), expected);
    }
    EXPECT_EQ(writer.totals().chunks, 0u);
    const Result<ChunkStoreTotals> totals = writer.finish();
    ASSERT_FALSE(totals.ok());
    EXPECT_EQ(render_error(totals.error()), expected);
    EXPECT_TRUE(std::filesystem::is_empty(store.path()));
  }
}

TEST(ChunkStoreWriter, ReportsAWriteFailureAndRefusesMoreChunks) {
  testing::ScratchDir dir;
  const auto store = dir.path() / "missing-store";
  ChunkStoreWriter writer(store, 1, 2);
  const std::vector<std::uint8_t> chunk = testing::seeded_bytes(1000, 1);
  const std::string id = chunk_id(chunk);
  ASSERT_TRUE(writer.add(id, chunk).ok());
  // Once a worker has failed, add() refuses; it blocks while the queue is
  // full, so the failure is met after a few calls at most.
  bool refused = false;
  for (int i = 0; i < 10'000 && !refused; ++i) refused = !writer.add(id, chunk).ok();
  EXPECT_TRUE(refused);
  const Result<ChunkStoreTotals> totals = writer.finish();
  ASSERT_FALSE(totals.ok());
  // ENOENT and ERROR_FILE_NOT_FOUND are both 2, in the system's own words.
  std::string expected = "cannot write ";
  expected += path_text(store / id);
  expected += ": ";
  expected += render_error(os_error(2));
  EXPECT_EQ(render_error(totals.error()), expected);
}

}  // namespace
}  // namespace quellan::site
