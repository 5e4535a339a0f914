#include "files/dir_handle.hpp"

#include <windows.h>

#include <cstddef>
#include <system_error>
#include <utility>

#include "files/nt_files_windows.hpp"
#include "files/os_error.hpp"

namespace quellan {

namespace fs = std::filesystem;

namespace {

// What a folder handle may do: list, open and make entries beneath it, and
// say what it is. Opening relative to it needs nothing more.
constexpr ACCESS_MASK DIR_ACCESS = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

// A handle or a Win32 error, for the walks below that tell "missing" apart.
struct Opened {
  HANDLE handle = nullptr;
  DWORD error = 0;
};

// The names of `relative`, empty and "." components skipped; false when one
// is "..", is no plain name, or the path has a root or a drive.
bool plain_names(const fs::path& relative, std::vector<std::wstring>& names) {
  if (relative.has_root_path()) return false;
  for (const fs::path& component : relative) {
    const std::wstring& name = component.native();
    if (name.empty() || name == L".") continue;
    if (!nt::plain_name(name)) return false;
    names.push_back(name);
  }
  return true;
}

// Removes the entry `name` of `dir` itself, a reparse point as one.
DWORD remove_at(HANDLE dir, std::wstring_view name) {
  DWORD error = 0;
  HANDLE entry = nt::open_at(dir, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                             nt::Create::OpenOnly, nt::Expect::Any, error);
  if (entry == nullptr) return error;
  error = nt::delete_on_close(entry);
  ::CloseHandle(entry);
  return error;
}

bool missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The folder `name` in `dir`. A reparse point there is refused, or with
// MissingDir::Create removed as an entry and replaced by a real folder.
Opened open_child(HANDLE dir, const std::wstring& name, MissingDir want) {
  Opened opened;
  opened.handle = nt::open_at(dir, name, DIR_ACCESS, nt::Create::OpenOnly, nt::Expect::Any, opened.error);
  if (opened.handle != nullptr) {
    EntryStatus status;
    if (!nt::status_of(opened.handle, status, opened.error)) {
      ::CloseHandle(std::exchange(opened.handle, nullptr));
      return opened;
    }
    if (status.kind == EntryKind::Folder) return opened;
    ::CloseHandle(std::exchange(opened.handle, nullptr));
    if (status.kind != EntryKind::Link) {
      opened.error = ERROR_DIRECTORY;
      return opened;
    }
    if (want == MissingDir::Fail) {
      opened.error = nt::REPARSE_REFUSED;
      return opened;
    }
    if (const DWORD removed = remove_at(dir, name); removed != 0 && !missing(removed)) {
      opened.error = removed;
      return opened;
    }
  } else if (!missing(opened.error) || want == MissingDir::Fail) {
    return opened;
  }
  // Made new, or opened if another thread made it first; either way no
  // reparse point, since FILE_OPEN_IF with FILE_DIRECTORY_FILE on one fails.
  opened.handle = nt::open_at(dir, name, DIR_ACCESS, nt::Create::Either, nt::Expect::Folder, opened.error);
  if (opened.handle != nullptr) {
    EntryStatus status;
    if (!nt::status_of(opened.handle, status, opened.error) || status.kind != EntryKind::Folder) {
      if (opened.error == 0) opened.error = nt::REPARSE_REFUSED;
      ::CloseHandle(std::exchange(opened.handle, nullptr));
    }
  }
  return opened;
}

// The folder `relative` beneath `dir`, one name at a time.
Opened open_dir_at(HANDLE dir, const fs::path& relative, MissingDir want) {
  std::vector<std::wstring> names;
  if (!plain_names(relative, names)) return {nullptr, ERROR_INVALID_NAME};
  Opened current;
  if (names.empty()) {
    if (!::DuplicateHandle(::GetCurrentProcess(), dir, ::GetCurrentProcess(), &current.handle, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
      return {nullptr, ::GetLastError()};
    }
    return current;
  }
  for (const std::wstring& name : names) {
    Opened next = open_child(current.handle != nullptr ? current.handle : dir, name, want);
    if (current.handle != nullptr) ::CloseHandle(current.handle);
    if (next.handle == nullptr) return next;
    current = next;
  }
  return current;
}

EngineError not_regular() { return EngineError::wrap("not a regular file"); }

Result<FileReader> read_regular(HANDLE dir, const std::wstring& name) {
  DWORD error = 0;
  HANDLE file = nt::open_at(dir, name, FILE_READ_DATA | FILE_READ_ATTRIBUTES, nt::Create::OpenOnly,
                            nt::Expect::Any, error);
  if (file == nullptr) return os_error(static_cast<int>(error));
  EntryStatus status;
  if (!nt::status_of(file, status, error)) {
    ::CloseHandle(file);
    return os_error(static_cast<int>(error));
  }
  if (status.kind != EntryKind::File) {
    ::CloseHandle(file);
    if (status.kind == EntryKind::Link) return os_error(static_cast<int>(nt::REPARSE_REFUSED));
    return not_regular();
  }
  return FileReader::adopt(file);
}

}  // namespace

Result<DirHandle> DirHandle::open_root(const fs::path& path, MissingDir want) {
  if (want == MissingDir::Create) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return os_error(ec);
  }
  // The root's own path is followed as the system resolves it: links in it
  // are the owner's choice.
  const std::wstring name = path.empty() ? std::wstring(L".") : path.native();
  HANDLE handle = ::CreateFileW(name.c_str(), DIR_ACCESS, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return os_error(static_cast<int>(::GetLastError()));
  EntryStatus status;
  DWORD error = 0;
  if (!nt::status_of(handle, status, error) || status.kind != EntryKind::Folder) {
    ::CloseHandle(handle);
    return os_error(static_cast<int>(error != 0 ? error : ERROR_DIRECTORY));
  }
  return DirHandle(handle);
}

Result<FileIdentity> DirHandle::identity() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle_, &info)) return os_error(static_cast<int>(::GetLastError()));
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

Result<DirHandle> DirHandle::open_dir(const fs::path& relative, MissingDir want) const {
  const Opened opened = open_dir_at(handle_, relative, want);
  if (opened.handle == nullptr) return os_error(static_cast<int>(opened.error));
  return DirHandle(opened.handle);
}

Result<FileReader> DirHandle::open_file(const fs::path& relative) const {
  if (!relative.has_filename() || relative.filename() == "." || relative.filename() == "..") {
    return os_error(ERROR_INVALID_NAME);
  }
  auto parent = open_dir(relative.parent_path());
  if (!parent) return std::move(parent).error();
  return read_regular(parent->native_handle(), relative.filename().native());
}

std::optional<EntryStatus> DirHandle::entry_status(const std::string& name) const {
  DWORD error = 0;
  HANDLE entry = nt::open_at(handle_, nt::wide(name), FILE_READ_ATTRIBUTES, nt::Create::OpenOnly,
                             nt::Expect::Any, error);
  if (entry == nullptr) return std::nullopt;
  EntryStatus status;
  const bool known = nt::status_of(entry, status, error);
  ::CloseHandle(entry);
  if (!known) return std::nullopt;
  return status;
}

Result<std::vector<DirEntry>> DirHandle::list() const {
  // The first query restarts the listing, so a folder handle listed before
  // is listed whole again.
  std::vector<std::byte> buffer(64 * 1024);
  std::vector<DirEntry> entries;
  FILE_INFO_BY_HANDLE_CLASS query = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(handle_, query, buffer.data(), static_cast<DWORD>(buffer.size()))) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_NO_MORE_FILES) break;
      return os_error(static_cast<int>(error));
    }
    query = FileIdBothDirectoryInfo;
    std::size_t offset = 0;
    for (;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
      const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        // A reparse point counts as a file entry, whatever it leads to.
        const bool is_dir = (info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                            (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        entries.push_back({nt::utf8(name), is_dir});
      }
      if (info->NextEntryOffset == 0) break;
      offset += info->NextEntryOffset;
    }
  }
  return entries;
}

Result<void> DirHandle::remove_entry(const std::string& name) const {
  const DWORD error = remove_at(handle_, nt::wide(name));
  if (error == 0 || missing(error)) return {};
  return os_error(static_cast<int>(error));
}

Result<void> DirHandle::remove_tree(const std::string& name) const {
  const auto status = entry_status(name);
  if (!status) return {};
  if (status->kind == EntryKind::Folder) {
    // Opened without following a reparse point: one swapped in meanwhile
    // fails here rather than being walked.
    // Closed before the folder itself goes: a folder still open here may
    // not be removed.
    auto folder = open_dir(nt::wide(name));
    if (!folder) return std::move(folder).error();
    auto entries = folder->list();
    if (!entries) return std::move(entries).error();
    for (const DirEntry& entry : *entries) {
      if (auto removed = folder->remove_tree(entry.name); !removed) return removed;
    }
  }
  return remove_entry(name);
}

Result<void> DirHandle::rename(const std::string& from, const std::string& to) const {
  DWORD error = 0;
  HANDLE entry = nt::open_at(handle_, nt::wide(from), DELETE | FILE_READ_ATTRIBUTES, nt::Create::OpenOnly,
                             nt::Expect::Any, error);
  if (entry == nullptr) return os_error(static_cast<int>(error));
  error = nt::rename_to(entry, handle_, nt::wide(to), true);
  ::CloseHandle(entry);
  if (error != 0) return os_error(static_cast<int>(error));
  return {};
}

// NTFS journals its entries, and Windows offers no flush of a folder's
// entries alone.
Result<void> DirHandle::sync() const { return {}; }

Result<void> remove_tree_below(const DirHandle& root, const fs::path& relative) {
  if (!relative.has_filename()) return os_error(ERROR_INVALID_NAME);
  const Opened parent = open_dir_at(root.handle_, relative.parent_path(), MissingDir::Fail);
  if (parent.handle == nullptr) {
    if (missing(parent.error)) return {};
    return os_error(static_cast<int>(parent.error));
  }
  return DirHandle(parent.handle).remove_tree(nt::utf8(relative.filename().native()));
}

}  // namespace quellan
