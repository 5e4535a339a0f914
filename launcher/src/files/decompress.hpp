// Decoding of chunk payloads: Zstandard frames held in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "patch/src/error.hpp"

namespace quellan {

// Decodes every frame of `payload` (concatenated frames decode to the
// concatenation of their contents) and returns the bytes.
//
// Decoding stops as soon as the output would exceed `limit`: the result then
// holds exactly limit + 1 bytes, which the caller's length check rejects, and
// the rest of the expansion is never produced.
//
// Fails with libzstd's error name for invalid data, "incomplete frame" when the
// input ends inside a frame (an empty input included), or "zstd could not
// allocate a decompression context".
[[nodiscard]] Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> payload,
                                                           std::uint64_t limit);

// Room for decoded bytes, kept from one payload to the next: it grows as a
// payload needs and is never zero-filled, since decoding writes every byte
// that is read back.
class DecodeBuffer {
 public:
  // At least `size` bytes, the first `keep` of them kept when it grows.
  [[nodiscard]] std::span<std::uint8_t> room(std::size_t size, std::size_t keep);

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t capacity_ = 0;
};

// The same as decompress, decoding into `buffer`: the bytes returned live
// there until its next use.
[[nodiscard]] Result<std::span<const std::uint8_t>> decompress(std::span<const std::uint8_t> payload,
                                                               std::uint64_t limit, DecodeBuffer& buffer);

}  // namespace quellan
