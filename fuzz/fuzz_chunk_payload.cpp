// Arbitrary bytes as a chunk payload, through decode_chunk (decoding, then
// the length and id checks a download makes) and decompress, compared with a
// plain decode into one buffer and with a decode allowed one byte more.
//
// Input: 4 bytes little-endian, the chunk's claimed size; 1 byte of flags;
// then the payload. Flag bit 0: the claimed id is that of the payload's own
// content (else an id nothing hashes to). Flag bits 1 to 3 all set: the
// claimed size is MAX_CHUNK_SIZE - 1, MAX_CHUNK_SIZE or MAX_CHUNK_SIZE + 1 (the
// claim modulo 3); else it is the claim modulo 65,536, which keeps most runs
// quick (decodes of the largest chunk take a while under the sanitizers).
#include <zstd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/chunk/fastcdc.hpp"
#include "install/chunk_download.hpp"
#include "files/decompress.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

void check(bool condition) {
  if (!condition) std::abort();
}

bool starts_with(const Bytes& whole, const Bytes& prefix) {
  return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

struct DCtxDeleter {
  void operator()(ZSTD_DCtx* dctx) const { ZSTD_freeDCtx(dctx); }
};

// The payload's frames decoded with all input and one output buffer of
// `capacity` bytes at once; nothing when they are invalid, end inside a
// frame, or hold more than `capacity` bytes.
std::optional<Bytes> plain_decode(std::span<const std::uint8_t> payload, std::size_t capacity) {
  if (payload.empty()) return std::nullopt;
  const std::unique_ptr<ZSTD_DCtx, DCtxDeleter> dctx(ZSTD_createDCtx());
  Bytes out(capacity);
  ZSTD_inBuffer in{payload.data(), payload.size(), 0};
  ZSTD_outBuffer buffer{out.data(), out.size(), 0};
  for (;;) {
    const std::size_t in_before = in.pos;
    const std::size_t out_before = buffer.pos;
    const std::size_t left = ZSTD_decompressStream(dctx.get(), &buffer, &in);
    if (ZSTD_isError(left)) return std::nullopt;
    if (left == 0 && in.pos == in.size) break;
    if (in.pos == in_before && buffer.pos == out_before) return std::nullopt;  // stuck
  }
  out.resize(buffer.pos);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quellan;
  if (size < 5) return 0;
  std::uint32_t claimed = 0;
  for (int i = 3; i >= 0; --i) claimed = (claimed << 8) | data[i];
  const bool own_id = (data[4] & 1) != 0;
  const bool near_largest = (data[4] & 0x0e) == 0x0e;
  const std::span<const std::uint8_t> payload(data + 5, size - 5);

  ChunkRef chunk;
  chunk.size = near_largest ? MAX_CHUNK_SIZE - 1 + claimed % 3 : claimed % 65'536;
  // What decode_chunk may decode, and a reference decode allowed one byte more.
  const std::uint64_t limit = std::min(chunk.size, MAX_CHUNK_SIZE);
  const Result<Bytes> reference = decompress(payload, limit + 1);
  if (reference) check(reference->size() <= limit + 2);

  chunk.hash = std::string(64, '0');
  if (own_id && reference) {
    const auto length =
        static_cast<std::size_t>(std::min<std::uint64_t>(reference->size(), chunk.size));
    chunk.hash = chunk_id(std::span<const std::uint8_t>(reference->data(), length));
  }

  // Content within the limit decodes exactly as a plain decode has it.
  // (One byte of room more than the limit: libzstd does not check a frame's
  // declared size against its blocks when given no output room at all.)
  std::optional<Bytes> plain = plain_decode(payload, static_cast<std::size_t>(limit) + 1);
  if (plain && plain->size() > limit) plain.reset();
  const Result<Bytes> within = decompress(payload, limit);
  check(plain.has_value() == (within && within->size() <= limit));
  if (plain) check(*plain == *within);

  // A lower limit gives the same decode, cut short; failing data fails both.
  if (within) {
    check(within->size() <= limit + 1);
    if (reference) {
      check(starts_with(*reference, *within));
      if (within->size() <= limit) check(*within == *reference);
    }
  } else {
    check(!reference);
  }

  // Accepted exactly when the whole content has the claimed length and id,
  // and no chunk is longer than MAX_CHUNK_SIZE.
  DecodeBuffer buffer;
  const auto decoded = decode_chunk(payload, chunk, buffer);
  const bool expected = reference && chunk.size <= MAX_CHUNK_SIZE &&
                        reference->size() == chunk.size && chunk_id(*reference) == chunk.hash;
  check(decoded.ok() == expected);
  if (decoded) check(Bytes(decoded->begin(), decoded->end()) == *reference);
  return 0;
}
