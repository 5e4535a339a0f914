#include "files/lock_file.hpp"

#include <windows.h>

#include "files/nt_files_windows.hpp"
#include "files/os_error.hpp"

namespace quellan {

namespace {

constexpr ACCESS_MASK LOCK_ACCESS = FILE_READ_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES;

// A lock file opened without following a reparse point: one there is refused.
Result<HANDLE> checked(HANDLE handle) {
  EntryStatus status;
  DWORD error = 0;
  if (!nt::status_of(handle, status, error) || status.kind != EntryKind::File) {
    ::CloseHandle(handle);
    if (error != 0) return os_error(static_cast<int>(error));
    return os_error(static_cast<int>(status.kind == EntryKind::Link ? nt::REPARSE_REFUSED : ERROR_ACCESS_DENIED));
  }
  return handle;
}

}  // namespace

// FileMode plays no part: a file takes the access rules of its folder.
Result<LockFile> LockFile::open(const std::filesystem::path& path, FileMode) {
  HANDLE handle = ::CreateFileW(path.native().c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return os_error(static_cast<int>(::GetLastError()));
  auto file = checked(handle);
  if (!file) return std::move(file).error();
  return LockFile(*file);
}

Result<LockFile> LockFile::open(const DirHandle& folder, const std::string& name, FileMode) {
  DWORD error = 0;
  HANDLE handle = nt::open_at(folder.native_handle(), nt::wide(name), LOCK_ACCESS, nt::Create::Either,
                              nt::Expect::Any, error);
  if (handle == nullptr) return os_error(static_cast<int>(error));
  auto file = checked(handle);
  if (!file) return std::move(file).error();
  return LockFile(*file);
}

Result<bool> LockFile::try_lock() {
  OVERLAPPED whole{};
  if (::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &whole)) {
    return true;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION) return false;
  return os_error(static_cast<int>(error));
}

}  // namespace quellan
