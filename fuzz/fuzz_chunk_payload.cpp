// Arbitrary bytes as a chunk payload, through decode_chunk (decoding, then
// the length and id checks a download makes), compared with a decode that is
// allowed one byte more.
//
// Input: 4 bytes little-endian, the chunk's claimed size; 1 byte of flags;
// then the payload. Flag bit 0: the claimed id is that of the payload's own
// content (else an id nothing hashes to). Flag bits 1 and 2 both set: the
// claimed size is MAX_CHUNK_SIZE - 1, MAX_CHUNK_SIZE or MAX_CHUNK_SIZE + 1 (the
// claim modulo 3); else it is the claim modulo 65,536, which keeps most runs
// quick (a decode of the largest chunk takes a while under the sanitizers).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "chunk/chunk_id.hpp"
#include "chunk/fastcdc.hpp"
#include "install/chunk_download.hpp"
#include "install/decompress.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

void check(bool condition) {
  if (!condition) std::abort();
}

bool starts_with(const Bytes& whole, const Bytes& prefix) {
  return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quellan;
  if (size < 5) return 0;
  std::uint32_t claimed = 0;
  for (int i = 3; i >= 0; --i) claimed = (claimed << 8) | data[i];
  const bool own_id = (data[4] & 1) != 0;
  const bool near_largest = (data[4] & 6) == 6;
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

  // A lower limit gives the same decode, cut short; failing data fails both.
  const Result<Bytes> cut = decompress(payload, limit);
  if (cut) {
    check(cut->size() <= limit + 1);
    if (reference) {
      check(starts_with(*reference, *cut));
      if (cut->size() <= limit) check(*cut == *reference);
    }
  } else {
    check(!reference);
  }

  // Accepted exactly when the whole content has the claimed length and id,
  // and no chunk is longer than MAX_CHUNK_SIZE.
  const Result<Bytes> decoded = decode_chunk(payload, chunk);
  const bool expected = reference && chunk.size <= MAX_CHUNK_SIZE &&
                        reference->size() == chunk.size && chunk_id(*reference) == chunk.hash;
  check(decoded.ok() == expected);
  if (decoded) check(*decoded == *reference);
  return 0;
}
