#include <windows.h>

#include <atomic>
#include <random>
#include <string>

#include "files/file_reader.hpp"
#include "files/os_error.hpp"
#include "files/write_atomic.hpp"
#include "install/replace_exe.hpp"

namespace quellan {
namespace {


std::string utf8_file_name(const std::filesystem::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

std::uint64_t random_tag() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// Renames the running executable to a fresh set-aside name in its folder.
// A running image may be renamed, though not replaced or removed.
Result<std::filesystem::path> set_running_executable_aside(const std::filesystem::path& running_exe) {
  const std::string exe_name = utf8_file_name(running_exe);
  for (int attempt = 0;; ++attempt) {
    const std::string name = set_aside_name(exe_name, random_tag());
    const std::filesystem::path aside =
        running_exe.parent_path() / std::filesystem::path(std::u8string(name.begin(), name.end()));
    if (::MoveFileExW(running_exe.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) return aside;
    const DWORD error = ::GetLastError();
    // A name an earlier update left behind: draw another.
    if ((error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) || attempt == 3) {
      return os_error(static_cast<int>(error));
    }
  }
}

std::string probe_name() {
  static std::atomic<std::uint64_t> count{0};
  return write_probe_name(::GetCurrentProcessId(), count.fetch_add(1));
}

}  // namespace

bool can_replace_running_executable(const std::filesystem::path& running_exe) {
  if (!running_exe.has_parent_path()) return false;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::filesystem::path probe = running_exe.parent_path() / probe_name();
    // Created new (never an entry that is there, link or not) and removed by
    // the close.
    const HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE |
                                          FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      ::CloseHandle(file);
      return true;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

// The new file is copied rather than renamed in: it is read through the open
// folder, which reaches it through no reparse point, and the running file's
// path is then written by write_atomic like every other file (its rename is
// MoveFileExW with MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH); a
// launcher folder on another volume needs nothing special.
Result<void> replace_running_executable(const DirHandle& folder, const std::string& name,
                                        const std::filesystem::path& running_exe) {
  if (!running_exe.has_parent_path()) return EngineError::wrap("path has no parent");
  {
    auto new_file = folder.open_file(name);
    if (!new_file) return std::move(new_file).error();
    auto aside = set_running_executable_aside(running_exe);
    if (!aside) return std::move(aside).error();
    if (auto written = write_executable_at(*new_file, running_exe); !written) {
      // Put the running launcher back where it was; it removes nothing on
      // failure, so a later attempt starts from the same state.
      ::MoveFileExW(aside->c_str(), running_exe.c_str(), MOVEFILE_WRITE_THROUGH);
      return written;
    }
  }  // (the new file is closed, so it can be removed)
  // Used up, as the rename uses it up on POSIX. The launcher is replaced
  // whether or not this removal works, and its folder is removed next anyway.
  (void)folder.remove_entry(name);
  return {};
}

}  // namespace quellan
