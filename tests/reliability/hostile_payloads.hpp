// Payloads a hostile site serves: compression bombs and unusual but valid
// Zstandard framing.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quellan::testing {

// One Zstandard frame of `size` zero bytes that declares its content size:
// about 32 KB per GiB.
[[nodiscard]] std::vector<std::uint8_t> zstd_zero_bomb(std::uint64_t size);

// A Zstandard skippable frame holding `data`, which a decoder skips.
[[nodiscard]] std::vector<std::uint8_t> zstd_skippable_frame(const std::vector<std::uint8_t>& data);

// An endless gzip stream of zero bytes, produced a piece at a time, so a
// server can send a bomb of any size without making it first.
class GzipZeros {
 public:
  GzipZeros();
  ~GzipZeros();
  GzipZeros(const GzipZeros&) = delete;
  GzipZeros& operator=(const GzipZeros&) = delete;

  // The next compressed bytes (never empty): each call compresses 1 MiB more.
  [[nodiscard]] std::string next();

 private:
  z_stream stream_{};
};

}  // namespace quellan::testing
