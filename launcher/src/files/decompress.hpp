// Decoding of chunk payloads: Zstandard frames held in memory.
#pragma once

#include <cstdint>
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

}  // namespace quellan
