/*
 * Walks a directory tree and reads each entry's state through a handle of its own. An entry that
 * cannot be opened or queried throws, so a caller never gets a map with such an entry silently
 * left out.
 */
#include <windows.h>

#include <stdexcept>

#include "tree_state.hpp"

namespace quellan::testing {

namespace fs = std::filesystem;

namespace {

std::string utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return {text.begin(), text.end()};
}

// The entry itself, never what a reparse point names.
EntryState entry_state(const fs::path& path) {
  // Asking for attributes only, and sharing everything, lets this open files that others hold
  // open. Backup semantics are required to open a directory at all.
  const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + utf8(path));
  BY_HANDLE_FILE_INFORMATION info{};
  // The outcome is kept in a variable so that the handle is closed before the throw below.
  const bool read = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  if (!read) throw std::runtime_error("cannot read the attributes of " + utf8(path));
  // For example, high 1 and low 2 give 4294967298. Widening comes first, since shifting a 32-bit
  // value by 32 is undefined.
  const auto join = [](DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; };
  // A junction carries both attributes and is reported as no directory.
  return EntryState{
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
          (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0,
      join(info.nFileSizeHigh, info.nFileSizeLow), join(info.nFileIndexHigh, info.nFileIndexLow),
      // 100 ns steps since 1601.
      static_cast<std::int64_t>(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)) *
          100,
      info.dwFileAttributes};
}

}  // namespace

std::map<std::string, EntryState> tree_state(const fs::path& root) {
  std::map<std::string, EntryState> states;
  if (!fs::exists(root)) return states;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    states[utf8(fs::relative(it->path(), root))] = entry_state(it->path());
  }
  return states;
}

}  // namespace quellan::testing
