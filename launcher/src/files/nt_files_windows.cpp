#include "files/nt_files_windows.hpp"

#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace quellan::nt {

namespace {

// FileDispositionInfoEx and its flags (Windows 10 1607 and later), spelled
// here because MinGW shows them only to builds for such a Windows.
constexpr auto DISPOSITION_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD DISPOSITION_DELETE = 0x1;
constexpr DWORD DISPOSITION_POSIX_SEMANTICS = 0x2;
constexpr DWORD DISPOSITION_IGNORE_READONLY = 0x10;
struct DispositionInfoEx {
  DWORD flags;
};

// Every open shares everything: a folder open here must not keep another
// part of the program from renaming or removing what is in it.
constexpr ULONG SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD clear_read_only(HANDLE handle) {
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return ::GetLastError();
  if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) return ERROR_ACCESS_DENIED;
  basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) return ::GetLastError();
  return 0;
}

// FileRenameInformation straight from ntdll: SetFileInformationByHandle's
// FileRenameInfo passes the same record on, but Wine (8.0) refuses that
// class there while its NtSetInformationFile honours RootDirectory. The
// record is FILE_RENAME_INFO's, the class number 10.
DWORD set_rename(HANDLE handle, FILE_RENAME_INFO* info, ULONG size) {
  IO_STATUS_BLOCK status_block{};
  const NTSTATUS status = ::NtSetInformationFile(handle, &status_block, info, size,
                                                 static_cast<FILE_INFORMATION_CLASS>(10));
  return status < 0 ? ::RtlNtStatusToDosError(status) : 0;
}

}  // namespace

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int count = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                          static_cast<int>(text.size()), nullptr, 0);
  if (count <= 0) return {};
  std::wstring out(static_cast<std::size_t>(count), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        out.data(), count);
  return out;
}

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int count = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                                          static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (count <= 0) return {};
  std::string out(static_cast<std::size_t>(count), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        out.data(), count, nullptr, nullptr);
  return out;
}

bool plain_name(std::wstring_view name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  return name.find_first_of(L"\\/:") == std::wstring_view::npos;
}

HANDLE open_at(HANDLE root, std::wstring_view name, ACCESS_MASK access, Create create, Expect expect,
               DWORD& error, PSECURITY_DESCRIPTOR security) {
  if (!plain_name(name) || name.size() > 32767) {
    error = ERROR_INVALID_NAME;
    return nullptr;
  }
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.data());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  // No OBJ_INHERIT: the handle stays out of started programs. Names compare
  // without case, as every Win32 open does.
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, root, security);
  IO_STATUS_BLOCK status_block{};
  ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT;
  if (expect == Expect::Folder) options |= FILE_DIRECTORY_FILE;
  if (expect == Expect::File) options |= FILE_NON_DIRECTORY_FILE;
  HANDLE handle = nullptr;
  const NTSTATUS status =
      ::NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &status_block, nullptr,
                     FILE_ATTRIBUTE_NORMAL, SHARE_ALL, static_cast<ULONG>(create), options, nullptr, 0);
  if (status < 0) {
    error = ::RtlNtStatusToDosError(status);
    return nullptr;
  }
  error = 0;
  return handle;
}

bool status_of(HANDLE handle, EntryStatus& status, DWORD& error) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    error = ::GetLastError();
    return false;
  }
  status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::Link
                : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? EntryKind::Folder
                : ::GetFileType(handle) == FILE_TYPE_DISK                  ? EntryKind::File
                                                                            : EntryKind::Other;
  status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  FILE_STANDARD_INFO standard{};
  status.allocated = ::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)
                         ? static_cast<std::uint64_t>(standard.AllocationSize.QuadPart)
                         : status.size;
  status.executable = true;
  return true;
}

DWORD delete_on_close(HANDLE handle) {
  // POSIX semantics take the name away at once rather than at the last
  // close, and pass over a read-only attribute; where the system cannot do
  // that (before Windows 10, or under Wine), the plain form follows.
  DispositionInfoEx ex{DISPOSITION_DELETE | DISPOSITION_POSIX_SEMANTICS | DISPOSITION_IGNORE_READONLY};
  if (::SetFileInformationByHandle(handle, DISPOSITION_INFO_EX, &ex, sizeof ex)) return 0;
  FILE_DISPOSITION_INFO plain{TRUE};
  if (::SetFileInformationByHandle(handle, FileDispositionInfo, &plain, sizeof plain)) return 0;
  DWORD error = ::GetLastError();
  if (error != ERROR_ACCESS_DENIED || clear_read_only(handle) != 0) return error;
  if (::SetFileInformationByHandle(handle, FileDispositionInfo, &plain, sizeof plain)) return 0;
  return ::GetLastError();
}

DWORD rename_to(HANDLE handle, HANDLE folder, std::wstring_view name, bool replace) {
  if (!plain_name(name)) return ERROR_INVALID_NAME;
  // The new name relative to the folder's handle, so that the target is the
  // entry in that very folder whatever its path has become.
  const std::size_t bytes = name.size() * sizeof(wchar_t);
  std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + bytes + sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(info->FileName, name.data(), bytes);
  const auto size = static_cast<ULONG>(buffer.size());
  const DWORD error = set_rename(handle, info, size);
  if (error == 0) return 0;
  if (error != ERROR_ACCESS_DENIED || !replace) return error;
  // A read-only target is replaced as on POSIX, where only the folder's
  // permissions count: its attribute is cleared first.
  DWORD open_error = 0;
  HANDLE target = open_at(folder, name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, Create::OpenOnly,
                          Expect::File, open_error);
  if (target == nullptr) return error;
  const DWORD cleared = clear_read_only(target);
  ::CloseHandle(target);
  if (cleared != 0) return error;
  return set_rename(handle, info, size);
}

}  // namespace quellan::nt
