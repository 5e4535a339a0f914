/*
 * Holds the part of file reading that is the same on every platform: handing over and closing the
 * handle, and the whole-file and hashing helpers built on FileReader::read. read_whole_file grows
 * one vector and takes a short count as the end of the file, which holds because read fills its
 * span unless the file ends. Hashing goes through read_blocks instead and keeps a single block in
 * memory.
 */
#include "files/file_reader.hpp"

#include <algorithm>
#include <utility>

#include "patch/src/chunk/chunk_id.hpp"

namespace quellan {

namespace {
constexpr std::size_t HASH_BLOCK = 1u << 20;
// read_whole_file's first step; each further step doubles what is held, so a file
// takes few reads and at most twice its size in memory.
constexpr std::uint64_t FIRST_STEP = 1u << 20;
}

// The source is left with NO_HANDLE, so its destructor does not close the file that moved.
FileReader::FileReader(FileReader&& other) noexcept
    : handle_(std::exchange(other.handle_, NO_HANDLE)), offset_(other.offset_) {}

FileReader::~FileReader() { close_handle(handle_); }

Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path,
                                                  std::uint64_t limit) {
  auto reader = FileReader::open(path);
  if (!reader) return std::move(reader).error();
  // One byte past the limit is enough to show that the file is larger. UINT64_MAX stays as it is,
  // since adding one would wrap to 0 and nothing would be read.
  const std::uint64_t keep = limit == UINT64_MAX ? limit : limit + 1;
  std::vector<std::uint8_t> bytes;
  for (;;) {
    const std::uint64_t held = bytes.size();
    // With a limit of 3 MiB the steps are 1 MiB, 1 MiB and 1 MiB + 1 byte; the next is 0 and ends
    // the loop.
    const std::uint64_t step = std::min(std::max(FIRST_STEP, held), keep - held);
    if (step == 0) return bytes;
    bytes.resize(static_cast<std::size_t>(held + step));
    auto n = reader->read(std::span(bytes).subspan(static_cast<std::size_t>(held)));
    if (!n) return std::move(n).error();
    // Cuts off the part of the step that read did not fill.
    bytes.resize(static_cast<std::size_t>(held + *n));
    if (*n < step) return bytes;  // the end of the file
  }
}

Result<HashedContent> hash_content(FileReader& reader, std::uint64_t limit) {
  ChunkHasher hasher;
  std::uint64_t size = 0;
  // A longer file is hashed only up to `limit`, so a size equal to it does not tell whether more
  // follows.
  auto read = read_blocks(reader, HASH_BLOCK, [&](std::span<const std::uint8_t> block) {
    hasher.update(block);
    size += block.size();
    return Result<void>();
  }, limit);
  if (!read) return std::move(read).error();
  return HashedContent{size, hasher.finish()};
}

Result<std::string> hash_file(const std::filesystem::path& path) {
  auto reader = FileReader::open(path);
  if (!reader) return std::move(reader).error();
  auto hashed = hash_content(*reader, UINT64_MAX);
  if (!hashed) return std::move(hashed).error();
  return std::move(hashed->hash);
}

}  // namespace quellan
