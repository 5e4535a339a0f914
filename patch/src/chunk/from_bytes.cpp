#include <utility>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/chunk/fastcdc.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

FileEntry FileEntry::from_bytes(std::string path, std::span<const std::uint8_t> bytes,
                                bool executable) {
  FileEntry entry;
  entry.path = std::move(path);
  // The file's hash is taken over its bytes directly, not from the chunk ids.
  entry.hash = chunk_id(bytes);
  entry.size = bytes.size();
  entry.executable = executable;
  for (const ChunkCut cut : split_chunks(bytes)) {
    entry.chunks.push_back({chunk_id(bytes.subspan(cut.offset, cut.length)), cut.length});
  }
  return entry;
}

}  // namespace quellan
