#include "atomic_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#include "files/os_error.hpp"

namespace quellan::site {

namespace {

constexpr std::string_view TEMPORARY_MARKER = ".tmp-";

// Distinguishes the temporary files of one process; the process id
// distinguishes processes.
std::atomic<std::uint64_t> temporary_counter{0};

EngineError write_error(const std::filesystem::path& path, int error_number) {
  return os_error(error_number).with_context("cannot write " + path.string());
}

// Creates a new temporary sibling of `target` and returns its descriptor.
// O_EXCL makes sure no other writer shares it.
Result<int> create_temporary(const std::filesystem::path& target, std::filesystem::path& temporary) {
  for (;;) {
    temporary = target;
    temporary += std::string(TEMPORARY_MARKER) + std::to_string(::getpid()) + "-" +
                 std::to_string(temporary_counter.fetch_add(1));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    // A leftover of an earlier process that had the same id: take the next name.
    if (errno != EEXIST) return write_error(target, errno);
  }
}

int write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

// Writes, flushes and closes; returns 0 or the first failure's errno. The
// descriptor is closed in every case.
int fill_and_close(int fd, std::span<const std::uint8_t> bytes) {
  int failure = write_all(fd, bytes);
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  // A failed close can report a deferred write error (NFS, quotas).
  if (::close(fd) != 0 && failure == 0) failure = errno;
  return failure;
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& target,
                                   std::span<const std::uint8_t> bytes, SyncDirectory sync) {
  std::filesystem::path temporary;
  Result<int> fd = create_temporary(target, temporary);
  if (!fd) return std::move(fd).error();
  int failure = fill_and_close(*fd, bytes);
  if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return write_error(target, failure);
  }
  if (sync == SyncDirectory::Yes) return sync_directory(target.parent_path());
  return {};
}

Result<void> sync_directory(const std::filesystem::path& directory) {
  const std::filesystem::path name = directory.empty() ? std::filesystem::path(".") : directory;
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return write_error(name, errno);
  int failure = ::fsync(fd) != 0 ? errno : 0;
  ::close(fd);
  if (failure != 0) return write_error(name, failure);
  return {};
}

bool is_temporary_name(std::string_view file_name) {
  // "{name}.tmp-{digits}-{digits}", with a non-empty name.
  const std::size_t marker = file_name.rfind(TEMPORARY_MARKER);
  if (marker == std::string_view::npos || marker == 0) return false;
  const std::string_view suffix = file_name.substr(marker + TEMPORARY_MARKER.size());
  const std::size_t dash = suffix.find('-');
  if (dash == std::string_view::npos) return false;
  const auto all_digits = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
  };
  return all_digits(suffix.substr(0, dash)) && all_digits(suffix.substr(dash + 1));
}

}  // namespace quellan::site
