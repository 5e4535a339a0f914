#include "files/file_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "patch/src/chunk/chunk_id.hpp"
#include "files/os_error.hpp"

namespace quellan {

namespace {
constexpr std::size_t HASH_BLOCK = 1u << 20;
// read_whole_file's first step; each further step doubles what is held, so a file
// takes few reads and at most twice its size in memory.
constexpr std::uint64_t FIRST_STEP = 1u << 20;
}

Result<FileReader> FileReader::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  return FileReader(fd);
}

FileReader::FileReader(FileReader&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

Result<struct stat> FileReader::status() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return os_error(errno);
  return st;
}

Result<std::size_t> FileReader::read(std::span<std::uint8_t> into) {
  std::size_t filled = 0;
  while (filled < into.size()) {
    const ssize_t n = ::read(fd_, into.data() + filled, into.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path,
                                                  std::uint64_t limit) {
  auto reader = FileReader::open(path);
  if (!reader) return std::move(reader).error();
  const std::uint64_t keep = limit == UINT64_MAX ? limit : limit + 1;
  std::vector<std::uint8_t> bytes;
  for (;;) {
    const std::uint64_t held = bytes.size();
    const std::uint64_t step = std::min(std::max(FIRST_STEP, held), keep - held);
    if (step == 0) return bytes;
    bytes.resize(static_cast<std::size_t>(held + step));
    auto n = reader->read(std::span(bytes).subspan(static_cast<std::size_t>(held)));
    if (!n) return std::move(n).error();
    bytes.resize(static_cast<std::size_t>(held + *n));
    if (*n < step) return bytes;  // the end of the file
  }
}

Result<HashedContent> hash_content(FileReader& reader, std::uint64_t limit) {
  ChunkHasher hasher;
  std::uint64_t size = 0;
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
