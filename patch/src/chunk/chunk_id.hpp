// Chunk ids and file hashes: the BLAKE3 digest (unkeyed, 32 bytes) of a byte
// sequence as 64 lower-case hexadecimal characters. A chunk's id is the digest
// of its uncompressed bytes; a file's hash is the digest of the whole file.
// Ids are compared as exact text. Nothing here fails; the result does not
// depend on which vector instructions the processor has.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <blake3.h>

namespace quellan {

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
