#include "files/file_reader.hpp"

#include <windows.h>

#include <algorithm>
#include <limits>

#include "files/nt_files_windows.hpp"
#include "files/os_error.hpp"

namespace quellan {

Result<FileReader> FileReader::open(const std::filesystem::path& path) {
  // Not inheritable (no security attributes); links in the path are
  // followed, as the POSIX open does.
  HANDLE handle = ::CreateFileW(path.native().c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return os_error(static_cast<int>(::GetLastError()));
  return FileReader(handle);
}

// Windows keeps no FIFOs or devices among files; what opens is checked to be
// a file on a disk all the same.
Result<FileReader> FileReader::open_regular(const std::filesystem::path& path) {
  auto reader = open(path);
  if (!reader) return reader;
  const auto status = reader->status();
  if (!status) return std::move(status).error();
  if (status->kind != EntryKind::File) return EngineError::wrap("not a regular file");
  return reader;
}

Result<EntryStatus> FileReader::status() const {
  EntryStatus status;
  DWORD error = 0;
  if (!nt::status_of(handle_, status, error)) return os_error(static_cast<int>(error));
  return status;
}

Result<std::size_t> FileReader::read(std::span<std::uint8_t> into) {
  std::size_t filled = 0;
  while (filled < into.size()) {
    const DWORD want = static_cast<DWORD>(
        std::min<std::size_t>(into.size() - filled, std::numeric_limits<DWORD>::max() / 2));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset_);
    at.OffsetHigh = static_cast<DWORD>(offset_ >> 32);
    DWORD got = 0;
    if (!::ReadFile(handle_, into.data() + filled, want, &got, &at)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      return os_error(static_cast<int>(error));
    }
    if (got == 0) break;
    filled += got;
    offset_ += got;
  }
  return filled;
}

}  // namespace quellan
