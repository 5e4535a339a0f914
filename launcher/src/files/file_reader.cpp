#include "files/file_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "patch/src/chunk/chunk_id.hpp"
#include "files/os_error.hpp"

namespace quellan {

namespace {
constexpr std::size_t HASH_BLOCK = 1u << 20;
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

Result<std::string> hash_file(const std::filesystem::path& path) {
  ChunkHasher hasher;
  auto read = read_blocks(path, HASH_BLOCK, [&](std::span<const std::uint8_t> block) {
    hasher.update(block);
    return Result<void>();
  });
  if (!read) return std::move(read).error();
  return hasher.finish();
}

}  // namespace quellan
