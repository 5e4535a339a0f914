#include "file_reading.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "patch/src/chunk/chunk_id.hpp"

namespace quellan::site {

namespace {

// Large enough that BLAKE3 hashes many 1 KiB chunks per call with its widest
// vector code, small enough to stay in the processor's cache between the
// copy out of the page cache and the hashing.
constexpr std::size_t READ_BLOCK_SIZE = 256 * 1024;

EngineError read_error(const std::string& path, int error_number) {
  return EngineError::message("cannot read {}: {} (os error {})",
                              {path, std::strerror(error_number),
                               std::to_string(error_number)});
}

// Closes the descriptor on every path out of a function.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

Result<Descriptor> open_for_reading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return read_error(path, errno);
  return Descriptor(fd);
}

// Calls `consume` with each piece of the file until its end. Returns 0, or
// the errno of a failed read.
template <class Consume>
int read_pieces(int fd, std::span<std::uint8_t> buffer, Consume&& consume) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    consume(buffer.first(static_cast<std::size_t>(got)));
  }
}

}  // namespace

Result<FileBytes> FileBytes::open(const std::string& path) {
  Result<Descriptor> fd = open_for_reading(path);
  if (!fd) return std::move(fd).error();
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return read_error(path, errno);

  FileBytes file;
  if (S_ISREG(info.st_mode)) {
    if (info.st_size == 0) return file;  // nothing to map: mmap refuses a length of 0
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd->get(), 0);
    if (mapping == MAP_FAILED) return read_error(path, errno);
    file.mapping_ = mapping;
    file.mapped_size_ = size;
    return file;
  }
  std::vector<std::uint8_t> block(READ_BLOCK_SIZE);
  const int failure = read_pieces(fd->get(), block, [&](std::span<const std::uint8_t> piece) {
    file.buffer_.insert(file.buffer_.end(), piece.begin(), piece.end());
  });
  if (failure != 0) return read_error(path, failure);
  return file;
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_size_(std::exchange(other.mapped_size_, 0)),
      buffer_(std::move(other.buffer_)) {}

FileBytes::~FileBytes() {
  if (mapping_ != nullptr) ::munmap(mapping_, mapped_size_);
}

std::span<const std::uint8_t> FileBytes::bytes() const {
  if (mapping_ != nullptr) return {static_cast<const std::uint8_t*>(mapping_), mapped_size_};
  return buffer_;
}

Result<std::string> hash_file(const std::string& path) {
  Result<Descriptor> fd = open_for_reading(path);
  if (!fd) return std::move(fd).error();
  ChunkHasher hasher;
  std::vector<std::uint8_t> block(READ_BLOCK_SIZE);
  const int failure = read_pieces(fd->get(), block,
                                  [&](std::span<const std::uint8_t> piece) { hasher.update(piece); });
  if (failure != 0) return read_error(path, failure);
  return hasher.finish();
}

}  // namespace quellan::site
