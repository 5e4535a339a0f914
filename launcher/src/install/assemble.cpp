#include "install/assemble.hpp"

#include <cerrno>
#include <set>
#include <string_view>
#include <system_error>

#include "patch/src/chunk/chunk_id.hpp"
#include "files/file_reader.hpp"
#include "files/os_error.hpp"
#include "files/write_atomic.hpp"

namespace quellan {

namespace {

constexpr std::size_t COPY_BLOCK = 1u << 20;

// Staged chunks are trusted by name. When a file built from them does not
// verify, the ones whose bytes no longer hash to their name (damaged on disk)
// are removed, so the next run fetches them again instead of failing the same
// way forever. Chunks that verify, or cannot be read, stay.
void remove_damaged_chunks(const FileEntry& entry, const std::filesystem::path& staging) {
  std::set<std::string_view> checked;
  for (const ChunkRef& chunk : entry.chunks) {
    if (!checked.insert(chunk.hash).second) continue;
    const std::filesystem::path staged = staging / chunk.hash;
    auto hash = hash_file(staged);
    std::error_code ignored;
    if (hash && *hash != chunk.hash) std::filesystem::remove(staged, ignored);
  }
}

}  // namespace

Result<void> assemble(const WorkItem& item, const std::filesystem::path& staging) {
  const FileEntry& entry = *item.entry;
  std::error_code ec;
  std::filesystem::create_directories(item.local.parent_path(), ec);
  if (ec) return os_error(ec.value());

  // The file is streamed into its ".part" sibling and only renamed into place
  // once its hash is known to match, so memory stays bounded by one block.
  auto writer = AtomicWriter::create(item.local,
                                     entry.executable ? FileMode::Executable : FileMode::Regular);
  if (!writer) return std::move(writer).error();
  ChunkHasher hasher;
  for (const ChunkRef& chunk : entry.chunks) {
    bool write_failed = false;
    auto copied = read_blocks(staging / chunk.hash, COPY_BLOCK, [&](std::span<const std::uint8_t> block) {
      hasher.update(block);
      auto written = writer->write(block);
      write_failed = !written.ok();
      return written;
    });
    if (!copied && write_failed) return copied;  // e.g. a full disk: the system's text alone
    if (!copied) {
      return add_context(std::move(copied), [&] { return fill_template("staged chunk {}", {chunk.hash}); });
    }
  }
  if (hasher.finish() != entry.hash) {
    std::filesystem::remove(part_path(item.local), ec);  // never renamed, so never seen
    remove_damaged_chunks(entry, staging);
    return EngineError::message("{} doesn't match its manifest", {entry.path});
  }
  return writer->commit();
}

}  // namespace quellan
