/*
 * Turns BLAKE3 digests into lower-case hex text; chunk_id runs through ChunkHasher, so whole and
 * piecewise hashing of the same bytes agree.
 */
#include "patch/src/chunk/chunk_id.hpp"

#include <array>

namespace quellan {

namespace {

std::string to_hex(const std::array<std::uint8_t, BLAKE3_OUT_LEN>& digest) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text(2 * digest.size(), '\0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    // High half first: byte 0xa3 gives 0xa, then 0x3, written "a3".
    text[2 * i] = DIGITS[digest[i] >> 4];
    text[2 * i + 1] = DIGITS[digest[i] & 0x0f];
  }
  return text;
}

}  // namespace

bool is_chunk_id(std::string_view text) {
  if (text.size() != CHUNK_ID_LENGTH) return false;
  for (const char c : text) {
    // Upper-case digits are refused too, because ids are compared as exact text.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

ChunkHasher::ChunkHasher() { blake3_hasher_init(&state_); }

void ChunkHasher::update(std::span<const std::uint8_t> bytes) {
  blake3_hasher_update(&state_, bytes.data(), bytes.size());
}

std::string ChunkHasher::finish() const {
  std::array<std::uint8_t, BLAKE3_OUT_LEN> digest{};
  // Finalizing leaves the hasher state unchanged, so more bytes can still be added afterwards.
  blake3_hasher_finalize(&state_, digest.data(), digest.size());
  return to_hex(digest);
}

std::string chunk_id(std::span<const std::uint8_t> bytes) {
  ChunkHasher hasher;
  hasher.update(bytes);
  return hasher.finish();
}

}  // namespace quellan
