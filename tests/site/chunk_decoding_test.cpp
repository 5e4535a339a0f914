/*
 * Checks decode_chunk_payload on zstd payloads: complete frames, content longer than the limit,
 * and damaged or partial input. frame and concat build a payload, and decode writes it to a
 * scratch file, passes an open descriptor to the function and gathers the delivered pieces. The
 * tests then compare both the returned count and the gathered bytes, or the error text, with what
 * was put in.
 */
#include "chunk_decoding.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zstd.h>

#include <fstream>
#include <string>
#include <vector>

#include "scratch_dir.hpp"
#include "seeded_bytes.hpp"

namespace quellan::site {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ZSTD_compressBound gives the worst-case size, so the compression cannot run out of room; the
// buffer is then cut to the size really used.
Bytes frame(const Bytes& content, int level = 3) {
  Bytes out(ZSTD_compressBound(content.size()));
  const std::size_t size = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), level);
  out.resize(size);
  return out;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Holds both results of one decoding, so that a count which disagrees with the bytes delivered is
// noticed.
struct Decoded {
  Result<std::uint64_t> count = std::uint64_t{0};
  Bytes bytes;
};

Decoded decode(const Bytes& payload, std::uint64_t limit) {
  testing::ScratchDir dir;
  const auto path = dir.path() / "chunk";
  {
    // The inner scope closes the stream, which flushes its buffer, before the file is opened for
    // reading.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
  }
  const int fd = ::open(path.c_str(), O_RDONLY);
  Decoded decoded;
  decoded.count = decode_chunk_payload(fd, path, limit, [&](std::span<const std::uint8_t> piece) {
    decoded.bytes.insert(decoded.bytes.end(), piece.begin(), piece.end());
  });
  ::close(fd);
  return decoded;
}

TEST(DecodeChunkPayload, DecodesOneFrameOrSeveralInARow) {
  const Bytes content = testing::seeded_bytes(1'000'000, 3);
  const Bytes head(content.begin(), content.begin() + 300'000);
  const Bytes tail(content.begin() + 300'000, content.end());
  const Bytes compressible(3'000'000, 7);  // expands from a tiny frame
  struct Row {
    const char* name;
    Bytes payload;
    Bytes content;
  };
  // The split rows hold 300,000 and 700,000 bytes of the same content, so two frames must decode
  // to exactly what one does.
  const Row rows[] = {
      {"one frame", frame(content), content},
      {"two frames", concat(frame(head), frame(tail)), content},
      {"a frame of nothing", frame({}), {}},
      {"a highly compressed frame", frame(compressible, 19), compressible},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The limit equals the content size, which shows that reaching the limit exactly is allowed,
    // even at 0 for the empty frame.
    const Decoded decoded = decode(row.payload, row.content.size());
    ASSERT_TRUE(decoded.count.ok()) << render_error(decoded.count.error());
    EXPECT_EQ(*decoded.count, row.content.size());
    EXPECT_EQ(decoded.bytes, row.content);
  }
}

// Going over the limit is not an error here: the caller recognises it by a count of limit + 1. A
// limit of 0 delivers 1 byte, and 2,999,999 delivers all 3,000,000.
TEST(DecodeChunkPayload, StopsOneByteAfterTheLimit) {
  const Bytes content(3'000'000, 7);
  for (const std::uint64_t limit : {0ULL, 1ULL, 2'999'999ULL}) {
    SCOPED_TRACE(limit);
    const Decoded decoded = decode(frame(content), limit);
    ASSERT_TRUE(decoded.count.ok());
    EXPECT_EQ(*decoded.count, limit + 1);
    EXPECT_EQ(decoded.bytes.size(), limit + 1);
  }
}

TEST(DecodeChunkPayload, RefusesWhatIsNotACompleteFrame) {
  const Bytes good = frame(testing::seeded_bytes(100'000, 4));
  Bytes garbled = good;
  garbled[0] ^= 0xFF;  // no longer the frame's magic number
  struct Row {
    const char* name;
    Bytes payload;
    std::string message;
  };
  // The third row shows that a good first frame does not excuse an unfinished second one: the
  // payload must end on a frame boundary.
  const Row rows[] = {
      {"empty", {}, "incomplete frame"},
      {"cut short", Bytes(good.begin(), good.end() - 10), "incomplete frame"},
      {"a complete frame, then part of one", concat(good, Bytes(good.begin(), good.begin() + 8)),
       "incomplete frame"},
      {"not zstd", garbled, "Unknown frame descriptor"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The limit is ten times the 100,000 bytes of content, so it cannot stop the decoding before
    // the damage is met.
    const Decoded decoded = decode(row.payload, 1'000'000);
    ASSERT_FALSE(decoded.count.ok());
    EXPECT_EQ(render_error(decoded.count.error()), row.message);
  }
}

}  // namespace
}  // namespace quellan::site
