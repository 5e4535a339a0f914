// Reading files in pieces, so that no file has to fit in memory whole.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "files/entry_status.hpp"
#include "files/native_handle.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// A file opened for reading. Errors are the operating system's.
class FileReader {
 public:
  [[nodiscard]] static Result<FileReader> open(const std::filesystem::path& path);
  // The same for a file that must be a regular file (links in the path
  // followed): anything else fails with "not a regular file" without being
  // opened, so a FIFO or a device never holds the caller up.
  [[nodiscard]] static Result<FileReader> open_regular(const std::filesystem::path& path);
  // Takes over `handle`, a file already open for reading at its start.
  [[nodiscard]] static FileReader adopt(NativeHandle handle) { return FileReader(handle); }
  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&&) = delete;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  // The system's handle, still owned by the reader.
  [[nodiscard]] NativeHandle native_handle() const { return handle_; }
  // What the open file is.
  [[nodiscard]] Result<EntryStatus> status() const;

  // Fills `into` as far as the file allows; returns the count, 0 at end of file.
  [[nodiscard]] Result<std::size_t> read(std::span<std::uint8_t> into);
  // The next read starts at `offset` from the file's start.
  void skip_to(std::uint64_t offset) { offset_ = offset; }

 private:
  explicit FileReader(NativeHandle handle) : handle_(handle) {}
  NativeHandle handle_ = NO_HANDLE;
  // Where the next read starts: reads are at an offset rather than from a
  // position shared with every other user of the handle.
  std::uint64_t offset_ = 0;
};

// Calls `on_block(span)` for each piece of what `reader` has left, in order,
// pieces of at most `block_size` bytes, and no more than `limit` bytes in
// all: the rest of a longer file is never read. Stops at the first error of
// reading or of `on_block`.
template <class OnBlock>
[[nodiscard]] Result<void> read_blocks(FileReader& reader, std::size_t block_size,
                                       OnBlock&& on_block, std::uint64_t limit = UINT64_MAX) {
  std::vector<std::uint8_t> block(block_size);
  while (limit > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block_size, limit));
    auto n = reader.read(std::span(block.data(), want));
    if (!n) return std::move(n).error();
    if (*n == 0) return {};
    limit -= *n;
    if (Result<void> used = on_block(std::span<const std::uint8_t>(block.data(), *n)); !used) return used;
  }
  return {};
}

// The same for the whole file at `path`.
template <class OnBlock>
[[nodiscard]] Result<void> read_blocks(const std::filesystem::path& path, std::size_t block_size,
                                       OnBlock&& on_block) {
  auto reader = FileReader::open(path);
  if (!reader) return std::move(reader).error();
  return read_blocks(*reader, block_size, std::forward<OnBlock>(on_block));
}

// A whole file's bytes, for what has to be held at once (a manifest, a chunk
// payload). At most limit + 1 bytes are read: a result longer than `limit`
// means the file is larger, and the rest of it was never read. UINT64_MAX
// reads it all. Errors are the operating system's.
[[nodiscard]] Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path,
                                                                std::uint64_t limit);

// The chunk id of a whole file's content, read in pieces.
[[nodiscard]] Result<std::string> hash_file(const std::filesystem::path& path);

// What hashing the rest of `reader` found, reading at most `limit` bytes.
struct HashedContent {
  std::uint64_t size;  // bytes read: more than `limit` never
  std::string hash;
};
[[nodiscard]] Result<HashedContent> hash_content(FileReader& reader, std::uint64_t limit);

}  // namespace quellan
