/*
 * Compresses generated content with zstd and checks that decompress() gives it back, stops one
 * byte past its limit, or fails with an expected text. Helpers build the payloads through zstd's
 * one-shot call or its streaming call and join frames end to end. The random content comes from
 * fixed seeds, so a failing run can be repeated with the same bytes. Table rows and sizes are
 * named with SCOPED_TRACE, so a failure tells which one broke.
 */
#include "files/decompress.hpp"

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <random>
#include <string>

namespace quellan {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps the low byte of each draw. The standard fixes mt19937's sequence for a given seed, so the
// content is the same on each platform.
Bytes random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// ZSTD_compressBound is the worst-case size, so the call cannot run out of room; the buffer is
// then cut to the n bytes written.
Bytes compress(const Bytes& content, int level = 3) {
  Bytes out(ZSTD_compressBound(content.size()));
  const std::size_t n = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), level);
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(n);
  return out;
}

// A frame written by the streaming API, which declares no content size.
Bytes compress_without_size(const Bytes& content, bool checksum = false) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  // With the flag on, the frame ends in a hash of the content, which the decoder compares with
  // what it restored.
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, checksum ? 1 : 0);
  Bytes out(ZSTD_compressBound(content.size()) + 64);
  ZSTD_inBuffer in{content.data(), content.size(), 0};
  ZSTD_outBuffer ob{out.data(), out.size(), 0};
  std::size_t left = 0;
  // ZSTD_e_end asks for the frame to be finished and returns how many bytes are still to be
  // flushed, so 0 means the frame is complete. Empty content takes the same path and still gives a
  // frame.
  do {
    left = ZSTD_compressStream2(cctx, &ob, &in, ZSTD_e_end);
    EXPECT_FALSE(ZSTD_isError(left));
  } while (left != 0);
  ZSTD_freeCCtx(cctx);
  out.resize(ob.pos);
  return out;
}

// Takes `a` by value as the buffer to grow, so the caller's bytes stay as they were. It joins
// payloads and expected contents alike, because frames in a row decode to their contents in the
// same order.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Turns either outcome into one string, so a row that succeeds against expectation shows up as
// "ok" in the mismatch.
std::string error_of(const Bytes& payload, std::uint64_t limit) {
  auto r = decompress(payload, limit);
  return r.ok() ? std::string("ok") : render_error(r.error());
}

TEST(Decompress, DecodesFramesWithAndWithoutDeclaredSize) {
  // 131072 bytes is zstd's largest block, so the sizes around it give content that just fits one
  // block, fills it, or needs a second.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{131071}, std::size_t{131072},
                        std::size_t{131073}, std::size_t{4u << 20}}) {
    SCOPED_TRACE(n);
    const Bytes content = random_bytes(n, static_cast<unsigned>(n));
    for (const Bytes& payload : {compress(content), compress_without_size(content)}) {
      // The limit is exactly the content's length, which must not count as going over; for n = 0
      // that means a limit of 0 and an empty result.
      auto r = decompress(payload, n);
      ASSERT_TRUE(r.ok()) << render_error(r.error());
      EXPECT_EQ(*r, content);
    }
  }
}

// Text-like bytes that zstd compresses into real blocks (random bytes are
// stored raw, and the decoder then ends a frame differently).
Bytes compressible_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  // Only the letters 'a' to 'p' occur, so each byte carries 4 random bits and the payload shrinks
  // to about half.
  for (auto& b : out) b = static_cast<std::uint8_t>('a' + rng() % 16);
  return out;
}

// Content that ends exactly where an output step of the decoder ends: the
// frame is complete when the output buffer is full, and nothing is pending.
TEST(Decompress, DecodesCompressedFramesThatFillTheLastOutputStepExactly) {
  const std::size_t step = ZSTD_DStreamOutSize();
  for (std::size_t n : {step - 1, step, step + 1, 2 * step, std::size_t{4u << 20}}) {
    SCOPED_TRACE(n);
    const Bytes content = compressible_bytes(n, static_cast<unsigned>(n));
    for (const Bytes& payload : {compress(content, 9), compress_without_size(content)}) {
      // Guards the premise: had zstd stored the content raw, the payload would be longer than n.
      ASSERT_LT(payload.size(), n);
      auto r = decompress(payload, n);
      ASSERT_TRUE(r.ok()) << render_error(r.error());
      EXPECT_EQ(*r, content);
    }
    // And as the first of two frames.
    auto two = decompress(concat(compress(content), compress(content)), 2 * n);
    ASSERT_TRUE(two.ok()) << render_error(two.error());
    EXPECT_EQ(*two, concat(content, content));
  }
}

// Stored chunks and downloaded ones alike: one frame or several in a row,
// whatever their size and however well they compress.
TEST(Decompress, DecodesOneFrameOrSeveralInARow) {
  const Bytes content = random_bytes(1'000'000, 3);
  // The cut leaves 300,000 and 700,000 bytes, compressed separately; decoding both frames in a row
  // must give the uncut content.
  const Bytes head(content.begin(), content.begin() + 300'000);
  const Bytes tail(content.begin() + 300'000, content.end());
  const Bytes a = random_bytes(300000, 1), b = random_bytes(5000, 2);
  const Bytes compressible(3'000'000, 7);  // expands from a tiny frame
  struct Row {
    const char* name;
    Bytes payload;
    Bytes content;
  };
  const Row rows[] = {
      {"one frame", compress(content), content},
      {"two frames", concat(compress(head), compress(tail)), content},
      {"a frame with its size, then one without", concat(compress(a), compress_without_size(b)),
       concat(a, b)},
      {"a frame of nothing", compress({}), {}},
      {"a highly compressed frame", compress(compressible, 19), compressible},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = decompress(row.payload, row.content.size());
    ASSERT_TRUE(r.ok()) << render_error(r.error());
    EXPECT_EQ(*r, row.content);
  }
}

// Over the limit, the result is the first limit + 1 bytes of the content,
// which the caller's length check rejects.
TEST(Decompress, StopsOneByteOverTheLimit) {
  const Bytes content = random_bytes(1000, 3);
  const Bytes compressible(3'000'000, 7);
  struct Row {
    const char* name;
    Bytes payload;
    // Refers to the test's own locals, which outlive the rows, so the large content is not copied
    // into each row.
    const Bytes& content;
    std::uint64_t limit;
  };
  const Row rows[] = {
      {"at the limit", compress(content), content, 1000},
      {"at the limit, no declared size", compress_without_size(content), content, 1000},
      {"one over", compress(content), content, 999},
      {"one over, no declared size", compress_without_size(content), content, 999},
      {"limit 0", compress(content), content, 0},
      {"limit 0, no declared size", compress_without_size(content), content, 0},
      {"compressible, limit 0", compress(compressible), compressible, 0},
      {"compressible, limit 1", compress(compressible), compressible, 1},
      {"compressible, one over", compress(compressible), compressible, 2'999'999},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = decompress(row.payload, row.limit);
    ASSERT_TRUE(r.ok()) << render_error(r.error());
    // With 1000 bytes of content, limit 1000 gives min(1000, 1001) = 1000, limit 999 gives
    // min(1000, 1000) = 1000, and limit 0 gives 1 byte.
    const std::size_t expected = std::min<std::size_t>(row.content.size(), row.limit + 1);
    const auto end = row.content.begin() + static_cast<std::ptrdiff_t>(expected);
    EXPECT_EQ(*r, Bytes(row.content.begin(), end));
  }
}

TEST(Decompress, BombIsCutAtLimitWithoutExpanding) {
  // 1 GiB of zeros compresses to a few tens of KB; only limit + 1 bytes are ever produced.
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  // The same 1 MiB buffer is fed in 1024 times, so the test never holds the whole content.
  Bytes zeros(1u << 20, 0);
  Bytes payload(ZSTD_compressBound(zeros.size()) * 2);
  ZSTD_outBuffer ob{payload.data(), payload.size(), 0};
  for (int i = 0; i < 1024; ++i) {
    ZSTD_inBuffer in{zeros.data(), zeros.size(), 0};
    // Only the last round ends the frame; the earlier ones leave it open, so all the zeros land in
    // a single frame.
    const auto mode = i == 1023 ? ZSTD_e_end : ZSTD_e_continue;
    std::size_t left = 0;
    // One call may take only part of the input, so each round repeats until in.pos reaches
    // in.size; the last also waits until nothing is left to flush.
    do {
      left = ZSTD_compressStream2(cctx, &ob, &in, mode);
      ASSERT_FALSE(ZSTD_isError(left));
    } while (in.pos < in.size || (mode == ZSTD_e_end && left != 0));
  }
  ZSTD_freeCCtx(cctx);
  payload.resize(ob.pos);
  ASSERT_LT(payload.size(), 200000u);
  auto r = decompress(payload, 4u << 20);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->size(), (4u << 20) + 1);
  // The length alone would not show a buffer that was sized for the full content and then cut, so
  // the capacity is bounded too.
  EXPECT_LE(r->capacity(), 32u << 20);
}

TEST(Decompress, BrokenPayloadsFailWithTheDecodersText) {
  const Bytes content = random_bytes(200000, 4);
  const Bytes good = compress(content);
  const Bytes truncated(good.begin(), good.end() - 10);
  // Random bytes are stored raw, so flipping one in the middle alters the content but not the
  // frame's structure, and only the checksum can notice.
  Bytes corrupted = compress_without_size(content, /*checksum=*/true);
  corrupted[corrupted.size() / 2] ^= 0xff;
  Bytes garbled = good;
  garbled[0] ^= 0xFF;  // no longer the frame's magic number
  struct Row {
    const char* name;
    Bytes payload;
    std::string message;
  };
  const Row rows[] = {
      {"empty", {}, "incomplete frame"},
      {"cut short", truncated, "incomplete frame"},
      {"only the start of a header", Bytes(good.begin(), good.begin() + 3), "incomplete frame"},
      {"a complete frame, then part of one", concat(good, truncated), "incomplete frame"},
      {"a complete frame, then the start of one", concat(good, Bytes(good.begin(), good.begin() + 8)),
       "incomplete frame"},
      {"not zstd", {'n', 'o', 't', ' ', 'z', 's', 't', 'd'}, "Unknown frame descriptor"},
      {"a garbled magic number", garbled, "Unknown frame descriptor"},
      {"a wrong checksum", corrupted, "Restored data doesn't match checksum"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The limit of 400,000 leaves room for two whole contents, so the rows that begin with a
    // complete frame reach the broken part before the limit could stop them.
    EXPECT_EQ(error_of(row.payload, 2 * content.size()), row.message);
  }
}

}  // namespace
}  // namespace quellan
