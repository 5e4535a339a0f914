#include "files/lock_file.hpp"

#include <windows.h>

#include "files/nt_files_windows.hpp"
#include "files/os_error.hpp"
#include "files/owner_only_security_windows.hpp"

namespace quellan {

namespace {

constexpr ACCESS_MASK LOCK_ACCESS = FILE_READ_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES;

// A lock file opened without following a reparse point: one there is
// refused, and so is a file with a second name (a hard link), as on POSIX
// systems. An existing file keeps its access rules: below the per-user data
// folder they came from that folder and admit its owner (and the system's
// administrators) alone, and a file cannot be replaced by name while another
// process has it open without sharing its deletion.
Result<HANDLE> checked(HANDLE handle) {
  EntryStatus status;
  DWORD error = 0;
  if (!nt::status_of(handle, status, error) || status.kind != EntryKind::File) {
    ::CloseHandle(handle);
    if (error != 0) return os_error(static_cast<int>(error));
    return os_error(static_cast<int>(status.kind == EntryKind::Link ? nt::REPARSE_REFUSED : ERROR_ACCESS_DENIED));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    error = ::GetLastError();
    ::CloseHandle(handle);
    return os_error(static_cast<int>(error));
  }
  if (info.nNumberOfLinks != 1) {
    ::CloseHandle(handle);
    return EngineError::message("the lock file has more than one name");
  }
  return handle;
}

}  // namespace

// A new lock file gets a protected DACL for the current user alone.
Result<LockFile> LockFile::open(const std::filesystem::path& path) {
  auto owner_only = nt::OwnerOnlySecurity::for_current_user();
  if (!owner_only) return std::move(owner_only).error();
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), owner_only->descriptor(), FALSE};
  HANDLE handle = ::CreateFileW(path.native().c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &security, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return os_error(static_cast<int>(::GetLastError()));
  auto file = checked(handle);
  if (!file) return std::move(file).error();
  return LockFile(*file, NO_HANDLE, std::string());
}

Result<LockFile> LockFile::open(const DirHandle& folder, const std::string& name) {
  auto owner_only = nt::OwnerOnlySecurity::for_current_user();
  if (!owner_only) return std::move(owner_only).error();
  DWORD error = 0;
  HANDLE handle = nt::open_at(folder.native_handle(), nt::wide(name), LOCK_ACCESS, nt::Create::Either,
                              nt::Expect::Any, error, owner_only->descriptor());
  if (handle == nullptr) return os_error(static_cast<int>(error));
  auto file = checked(handle);
  if (!file) return std::move(file).error();
  return LockFile(*file, NO_HANDLE, std::string());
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
