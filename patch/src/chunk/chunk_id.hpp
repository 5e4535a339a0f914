// Chunk ids and file hashes: the BLAKE3 digest (unkeyed, 32 bytes) of a byte
// sequence as 64 lower-case hexadecimal characters. A chunk's id is the digest
// of its uncompressed bytes; a file's hash is the digest of the whole file.
// Ids are compared as exact text. Nothing here fails; the result does not
// depend on which vector instructions the processor has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <blake3.h>

namespace quellan {

// Length of an id in characters.
inline constexpr std::size_t CHUNK_ID_LENGTH = 64;

// True for the form every id has: exactly 64 characters of
// "0123456789abcdef". Such a text is also a plain file name, so an id from a
// manifest can be joined to a directory only after this check.
[[nodiscard]] bool is_chunk_id(std::string_view text);

// The id of `bytes`.
[[nodiscard]] std::string chunk_id(std::span<const std::uint8_t> bytes);

// The same id computed over bytes that arrive in pieces, so a large file can
// be hashed while it is read. finish() may be called more than once and
// gives the id of everything passed to update() so far.
class ChunkHasher {
 public:
  ChunkHasher();

  void update(std::span<const std::uint8_t> bytes);
  [[nodiscard]] std::string finish() const;

 private:
  blake3_hasher state_;
};

}  // namespace quellan
