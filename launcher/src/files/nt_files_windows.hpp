// Windows only: the handful of NT file calls the file layer is built on.
// Every name below an open folder is opened relative to that folder's handle
// (ObjectAttributes.RootDirectory), one name at a time, with
// FILE_OPEN_REPARSE_POINT: a symbolic link or junction is opened as itself
// and never followed, and the caller refuses it as it finds one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "files/entry_status.hpp"

namespace quellan::nt {

// What a reparse point where a folder or file is expected fails with: the
// counterpart of ELOOP under O_NOFOLLOW.
constexpr DWORD REPARSE_REFUSED = ERROR_CANT_ACCESS_FILE;

// UTF-8 and UTF-16; a text that is not valid in its encoding gives an empty
// result (and so a name that no open accepts).
std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view wide);

// True for one plain name: not empty, not "." or "..", and free of the
// separators and the ':' of a file stream.
bool plain_name(std::wstring_view name);

// How open_at creates what it opens.
enum class Create : ULONG { OpenOnly = 1 /* FILE_OPEN */, New = 2 /* FILE_CREATE */, Either = 3 /* FILE_OPEN_IF */ };

// What to open: any entry, a folder only or a file only.
enum class Expect { Any, Folder, File };

// Opens `name` (one plain name) in the folder `root`, never following a
// reparse point, for `access` (SYNCHRONIZE is added; the handle does
// synchronous I/O and is not inherited). A new entry gets `security` when
// given, else what its folder passes on. Returns the handle, or nullptr with
// the Win32 error in `error`.
HANDLE open_at(HANDLE root, std::wstring_view name, ACCESS_MASK access, Create create, Expect expect,
               DWORD& error, PSECURITY_DESCRIPTOR security = nullptr);

// What an open handle is; false with the error set when it cannot be told.
bool status_of(HANDLE handle, EntryStatus& status, DWORD& error);

// Marks the entry open as `handle` (opened with DELETE) to go when closed,
// clearing a read-only attribute first if that is what stands in the way.
// Returns 0 or the Win32 error.
DWORD delete_on_close(HANDLE handle);

// Renames the entry open as `handle` (opened with DELETE) to `name` in the
// folder `folder`. Returns 0 or the Win32 error.
DWORD rename_to(HANDLE handle, HANDLE folder, std::wstring_view name, bool replace);

}  // namespace quellan::nt
