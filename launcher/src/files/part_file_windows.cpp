#include "files/part_file.hpp"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "files/nt_files_windows.hpp"
#include "files/os_error.hpp"
#include "files/part_entry_windows.hpp"
#include "files/write_atomic.hpp"

namespace quellan {

namespace {

// The most one ReadFile or WriteFile is asked for: its count is a DWORD.
constexpr std::size_t MAX_TRANSFER = std::size_t{1} << 30;

// The explicit offset of one transfer. On a synchronous handle the system
// reads or writes there whatever the file position is, and runs the
// transfers of threads sharing the handle one at a time, so none disturbs
// another (it then moves the position, which nothing here uses).
OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

EngineError last_error() { return os_error(static_cast<int>(::GetLastError())); }

}  // namespace

Result<PartFile> PartFile::open(std::shared_ptr<const DirHandle> dir, const std::string& name,
                                std::uint64_t size, FileMode mode, LeftoverPart leftover) {
  // No file name at all: the path names a folder, never a file to write.
  if (name.empty()) return os_error(ERROR_DIRECTORY);
  const std::wstring part = nt::wide(part_name(name));
  std::uint64_t kept = 0;
  HANDLE file = nullptr;
  if (leftover == LeftoverPart::Resume) {
    if (auto found = open_leftover_part(*dir, part)) {
      file = found->handle;
      kept = std::min(found->size, size);
    }
  }
  if (file == nullptr) {
    auto created = create_part(*dir, part, mode, PART_READ_WRITE);
    if (!created) return std::move(created).error();
    file = *created;
  }
  PartFile opened(std::move(dir), name, file, size, kept);
  // A resumed file is cut or extended, a new one extended, to its size; what
  // nothing was written to reads as zeros.
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end)) return last_error();
  auto identity = opened.identity_of_open();
  if (!identity) return std::move(identity).error();
  opened.identity_ = *identity;
  return opened;
}

Result<void> PartFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) const {
  if (auto fits = check_range(offset, bytes.size(), Access::Write); !fits) return fits;
  while (!bytes.empty()) {
    OVERLAPPED at = at_offset(offset);
    DWORD written = 0;
    const auto want = static_cast<DWORD>(std::min(bytes.size(), MAX_TRANSFER));
    if (!::WriteFile(file_, bytes.data(), want, &written, &at)) return last_error();
    bytes = bytes.subspan(written);
    offset += written;
  }
  return {};
}

Result<void> PartFile::read_at(std::uint64_t offset, std::span<std::uint8_t> into) const {
  if (auto fits = check_range(offset, into.size(), Access::Read); !fits) return fits;
  while (!into.empty()) {
    OVERLAPPED at = at_offset(offset);
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min(into.size(), MAX_TRANSFER));
    const bool read = ::ReadFile(file_, into.data(), want, &got, &at) != FALSE;
    if (!read && ::GetLastError() != ERROR_HANDLE_EOF) return last_error();
    // Shorter than its size: cut by someone else meanwhile.
    if (got == 0) return EngineError::message("a read past the end of {}", {target_});
    into = into.subspan(got);
    offset += got;
  }
  return {};
}

// Windows has no hint to start writing back: the flush does it all.
void PartFile::start_writeback(std::uint64_t /*offset*/, std::uint64_t /*length*/) const {}

Result<NativeHandle> PartFile::open_again() const {
  DWORD error = 0;
  HANDLE file = nt::open_at(dir_->native_handle(), nt::wide(part_name(target_)), PART_READ_WRITE,
                            nt::Create::OpenOnly, nt::Expect::File, error);
  if (file == nullptr) return os_error(static_cast<int>(error));
  return file;
}

Result<FileIdentity> PartFile::identity_of_open() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file_, &info)) return last_error();
  // Opened as itself, a reparse point swapped in is no file to write.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return os_error(nt::REPARSE_REFUSED);
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

Result<void> PartFile::flush() {
  if (auto opened = reopen(); !opened) return opened;
  const bool flushed = ::FlushFileBuffers(file_) != FALSE;
  const DWORD error = ::GetLastError();
  close();  // commit() opens it again
  if (!flushed) return os_error(static_cast<int>(error));
  return {};
}

Result<void> PartFile::commit() {
  if (auto opened = reopen(); !opened) return opened;
  // The open ".part" itself is renamed, by its handle, to the target name in
  // the folder's handle: whatever has been put at either name meanwhile, the
  // file written is the file placed.
  if (const DWORD error = nt::rename_to(file_, dir_->native_handle(), nt::wide(target_), true); error != 0) {
    return os_error(static_cast<int>(error));
  }
  close();
  return {};
}

}  // namespace quellan
