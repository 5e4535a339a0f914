/*
 * Writes chunks to the staging folder and checks them by hash before reuse, the id being both file
 * name and expected hash.
 */
#include "install/staged_chunks.hpp"

#include "files/file_reader.hpp"
#include "files/write_atomic.hpp"

namespace quellan {

Result<void> stage(const DirHandle& staging, const std::string& id, std::span<const std::uint8_t> bytes) {
  return write_atomic(staging, id, bytes, FileMode::Regular, DirectorySync::Later, DataFlush::None);
}

bool staged_intact(const ChunkRef& chunk, const DirHandle& staging) {
  const auto status = staging.entry_status(chunk.hash);
  if (!status) return false;  // not staged
  if (status->kind == EntryKind::File && status->size == chunk.size) {
    if (auto reader = staging.open_file(chunk.hash)) {
      // The extra byte exposes growth since the status check: a 100-byte chunk is read up to 101
      // bytes, and 101 fails.
      auto hashed = hash_content(*reader, chunk.size + 1);
      if (hashed && hashed->size == chunk.size && hashed->hash == chunk.hash) return true;
    }
  }
  static_cast<void>(staging.remove_entry(chunk.hash));
  return false;
}

}  // namespace quellan
