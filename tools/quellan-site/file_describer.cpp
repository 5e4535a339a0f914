#include "file_describer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/chunk/fastcdc.hpp"
#include "files/os_error.hpp"

namespace quellan::site {

namespace {

EngineError read_error(const std::filesystem::path& path, int error_number) {
  return os_error(error_number).with_context("cannot read " + path.string());
}

// Fills `buffer` from `fd` after its first `filled` bytes until it is full or
// the file ends. Returns the new fill and sets `at_end` at the end of the
// file, or returns the errno of a failed read through `failure`.
std::size_t fill(int fd, std::span<std::uint8_t> buffer, std::size_t filled, bool& at_end,
                 int& failure, const ReadProgress& progress) {
  while (filled < buffer.size()) {
    const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      return filled;
    }
    if (got == 0) {
      at_end = true;
      return filled;
    }
    filled += static_cast<std::size_t>(got);
    if (progress) progress(static_cast<std::uint64_t>(got));
  }
  return filled;
}

}  // namespace

FileDescriber::FileDescriber() : buffer_(2 * MAX_CHUNK_SIZE) {}

Result<FileEntry> FileDescriber::describe(const std::filesystem::path& disk_path,
                                          std::string manifest_path, bool executable,
                                          const ChunkConsumer& consume,
                                          const ReadProgress& progress) {
  const int fd = ::open(disk_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return read_error(disk_path, errno);
  struct CloseOnExit {
    int fd;
    ~CloseOnExit() { ::close(fd); }
  } closer{fd};

  FileEntry entry;
  entry.path = std::move(manifest_path);
  entry.executable = executable;
  ChunkHasher file_hasher;

  std::size_t start = 0;   // first byte not yet in a chunk
  std::size_t filled = 0;  // bytes of the buffer holding file data
  bool at_end = false;
  for (;;) {
    if (!at_end && filled - start < MAX_CHUNK_SIZE) {
      // Fewer bytes ahead than a cut may need: slide them to the front and
      // read more behind them.
      std::memmove(buffer_.data(), buffer_.data() + start, filled - start);
      filled -= start;
      start = 0;
      int failure = 0;
      filled = fill(fd, buffer_, filled, at_end, failure, progress);
      if (failure != 0) return read_error(disk_path, failure);
    }
    if (start == filled) break;

    // With MAX_CHUNK_SIZE bytes ahead, or the rest of the file, the first
    // cut of the window is the cut of the whole remaining file.
    const std::span<const std::uint8_t> window(buffer_.data() + start, filled - start);
    const ChunkCut cut = *split_chunks(window).begin();
    const std::span<const std::uint8_t> bytes = window.first(cut.length);
    const ChunkRef chunk{chunk_id(bytes), cut.length};
    file_hasher.update(bytes);
    if (consume) {
      if (Result<void> consumed = consume(chunk, bytes); !consumed) {
        return std::move(consumed).error();
      }
    }
    entry.chunks.push_back(chunk);
    entry.size += cut.length;
    start += cut.length;
  }
  entry.hash = file_hasher.finish();
  return entry;
}

}  // namespace quellan::site
