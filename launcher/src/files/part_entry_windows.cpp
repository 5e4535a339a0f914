#include "files/part_entry_windows.hpp"

#include <utility>

#include "files/nt_files_windows.hpp"
#include "files/os_error.hpp"
#include "files/owner_only_security_windows.hpp"

namespace quellan {

namespace {

// A plain file on a disk, with this one name. A read-only one is not
// written either: Windows refuses to, but Wine run as root does not.
bool alone(HANDLE file, std::uint64_t& size) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return false;
  constexpr DWORD NOT_PLAIN = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY;
  if ((info.dwFileAttributes & NOT_PLAIN) != 0 || info.nNumberOfLinks != 1) return false;
  if (::GetFileType(file) != FILE_TYPE_DISK) return false;
  size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return true;
}

}  // namespace

Result<HANDLE> create_part(const DirHandle& dir, const std::wstring& part, FileMode mode, ACCESS_MASK access) {
  std::optional<nt::OwnerOnlySecurity> owner_only;
  if (mode == FileMode::OwnerOnly) {
    auto security = nt::OwnerOnlySecurity::for_current_user();
    if (!security) return std::move(security).error();
    owner_only.emplace(std::move(security).value());
  }
  PSECURITY_DESCRIPTOR security = owner_only ? owner_only->descriptor() : nullptr;
  DWORD error = 0;
  HANDLE file = nt::open_at(dir.native_handle(), part, access, nt::Create::New, nt::Expect::File, error, security);
  if (file == nullptr && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
    if (auto removed = dir.remove_entry(nt::utf8(part)); !removed) return std::move(removed).error();
    file = nt::open_at(dir.native_handle(), part, access, nt::Create::New, nt::Expect::File, error, security);
  }
  if (file == nullptr) return os_error(static_cast<int>(error));
  return file;
}

std::optional<LeftoverFile> open_leftover_part(const DirHandle& dir, const std::wstring& part) {
  // Opened as itself (a reparse point is never followed) and looked at
  // through the handle: nothing swapped in between a look and an open is
  // ever written. A folder does not open at all.
  DWORD error = 0;
  HANDLE file = nt::open_at(dir.native_handle(), part, PART_READ_WRITE, nt::Create::OpenOnly, nt::Expect::File,
                            error);
  if (file == nullptr) return std::nullopt;
  std::uint64_t size = 0;
  if (!alone(file, size)) {
    ::CloseHandle(file);
    return std::nullopt;
  }
  return LeftoverFile{file, size};
}

}  // namespace quellan
