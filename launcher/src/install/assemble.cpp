#include <cerrno>
#include <system_error>

#include "chunk/chunk_id.hpp"
#include "install/file_reader.hpp"
#include "install/fs.hpp"
#include "install/sync_phases.hpp"
#include "install/write_atomic.hpp"

namespace quellan {

namespace {
constexpr std::size_t COPY_BLOCK = 1u << 20;
}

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
    return EngineError::message("{} doesn't match its manifest", {entry.path});
  }
  return writer->commit();
}

}  // namespace quellan
