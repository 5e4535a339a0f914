#include "install/assemble.hpp"

#include <set>
#include <string>
#include <string_view>

#include "files/file_reader.hpp"
#include "files/write_atomic.hpp"
#include "patch/src/chunk/chunk_id.hpp"

namespace quellan {

namespace {

constexpr std::size_t COPY_BLOCK = 1u << 20;

EngineError mismatch(const FileEntry& entry) {
  return EngineError::message("{} doesn't match its manifest", {entry.path});
}

// Staged chunks were checked when the run began (staged_intact) or written by
// it. When a file built from them still does not verify, the ones whose bytes
// no longer hash to their name or have another length (damaged on disk
// meanwhile) are removed, so the next run fetches them again instead of
// failing the same way forever. Chunks that verify, or cannot be read, stay.
void remove_damaged_chunks(const FileEntry& entry, const DirHandle& staging) {
  std::set<std::string_view> checked;
  for (const ChunkRef& chunk : entry.chunks) {
    if (!checked.insert(chunk.hash).second) continue;
    auto reader = staging.open_file(chunk.hash);
    if (!reader) continue;
    const std::uint64_t limit = chunk.size == UINT64_MAX ? chunk.size : chunk.size + 1;
    auto hashed = hash_content(*reader, limit);
    if (hashed && (hashed->size != chunk.size || hashed->hash != chunk.hash)) {
      static_cast<void>(staging.remove_entry(chunk.hash));
    }
  }
}

// Streams the entry's chunks into `writer`, never more than its size, and
// checks the hash of what it wrote.
Result<void> fill(const FileEntry& entry, AtomicWriter& writer, const DirHandle& staging) {
  ChunkHasher hasher;
  std::uint64_t written = 0;
  for (const ChunkRef& chunk : entry.chunks) {
    if (chunk.size > entry.size - written) return mismatch(entry);
    const auto staged_chunk = [&] { return fill_template("staged chunk {}", {chunk.hash}); };
    auto reader = add_context(staging.open_file(chunk.hash), staged_chunk);
    if (!reader) return std::move(reader).error();
    bool write_failed = false;
    auto copied = read_blocks(*reader, COPY_BLOCK, [&](std::span<const std::uint8_t> block) {
      hasher.update(block);
      written += block.size();
      auto done = writer.write(block);
      write_failed = !done.ok();
      return done;
    }, chunk.size);
    if (!copied && write_failed) return copied;  // e.g. a full disk: the system's text alone
    if (!copied) return add_context(std::move(copied), staged_chunk);
  }
  if (written != entry.size || hasher.finish() != entry.hash) {
    remove_damaged_chunks(entry, staging);
    return mismatch(entry);
  }
  writer.start_writeback();
  return {};
}

}  // namespace

Result<AtomicWriter> assemble(const WorkItem& item, const DirHandle& dir,
                              const DirHandle& staging) {
  const FileEntry& entry = *item.entry;
  auto folder = dir.open_dir(item.local.parent_path(), MissingDir::Create);
  if (!folder) return std::move(folder).error();
  // The name as UTF-8, as the file library takes names (on Windows,
  // string() would be the ANSI code page, and a name outside it would be lost).
  const std::u8string name = item.local.filename().u8string();
  auto writer = AtomicWriter::create(*folder, std::string(name.begin(), name.end()),
                                     entry.executable ? FileMode::Executable : FileMode::Regular,
                                     DirectorySync::Later);
  if (!writer) return std::move(writer).error();
  // The ".part" file never becomes the target unless `fill` succeeds; on any
  // failure the writer goes, and its ".part" with it, so a failed run leaves
  // no half-written file behind.
  if (auto filled = fill(entry, *writer, staging); !filled) return std::move(filled).error();
  return writer;
}

}  // namespace quellan
