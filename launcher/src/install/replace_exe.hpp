// Putting a new launcher executable in place of the running one.
//
// On POSIX systems the new file is renamed over the running one, whose image
// lives on under its inode. Windows cannot replace a running .exe but can
// rename it: the running file is set aside under a name of its own in its
// folder ("NAME.old-" and 16 hexadecimal digits), the new one is put at the
// path, and a later start removes what was set aside (remove_set_aside).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "files/dir_handle.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// Puts the regular file `name` of the open folder `folder` in place of
// `running_exe`, executable. POSIX: a rename into running_exe's directory
// (copying it there first when it lies on another file system). Windows: the
// running file is renamed aside, the new one written at its path through a
// ".part" file and a rename; if that fails, the running file is renamed back.
// The new file is reached through no link: a link or anything but a regular
// file there is refused, untouched. Fails with "path has no parent" when
// running_exe has no parent directory, else with the system's error.
[[nodiscard]] Result<void> replace_running_executable(const DirHandle& folder, const std::string& name,
                                                      const std::filesystem::path& running_exe);

// Whether replace_running_executable could put a file beside `running_exe`
// now, asked before any launcher update is downloaded. It creates a uniquely
// named empty file in running_exe's folder (exclusively, never through a
// link) and removes it again, so the answer is the system's own: false for a
// folder this process may not write (a launcher a package manager installed
// in a system folder, a read-only file system, also for the superuser), a
// folder that is missing or no folder, a path without a parent, or any other
// failure to create the file.
[[nodiscard]] bool can_replace_running_executable(const std::filesystem::path& running_exe);

// Removes, from running_exe's folder only, the files that earlier
// replacements set aside there: regular files named exactly as
// set_aside_name makes them for running_exe's file name. Nothing else is
// touched, and a link of such a name is removed as an entry, never followed.
// Best effort: a file still in use (the old launcher has not ended yet) or
// any other failure leaves it for a later start.
void remove_set_aside(const std::filesystem::path& running_exe);

// "EXE.old-" and `tag` as 16 lower-case hexadecimal digits: the name a
// running executable named `exe_name` is set aside under.
[[nodiscard]] std::string set_aside_name(std::string_view exe_name, std::uint64_t tag);

// Whether `name` is a set_aside_name of `exe_name`, for some tag.
[[nodiscard]] bool is_set_aside_name(std::string_view exe_name, std::string_view name);

// The name of the empty file can_replace_running_executable creates: distinct
// for every probe of this process (`count`); the process id keeps apart those
// of other launchers.
[[nodiscard]] std::string write_probe_name(std::uint64_t process_id, std::uint64_t count);

// `new_file`'s bytes at `running_exe`, as an executable, by the one writer: a
// ".part" file beside it, flushed, then renamed to the path. Both platforms'
// replacements use it (POSIX when the new file is on another file system).
[[nodiscard]] Result<void> write_executable_at(FileReader& new_file,
                                              const std::filesystem::path& running_exe);

}  // namespace quellan
