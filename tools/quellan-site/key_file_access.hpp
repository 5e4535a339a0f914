// The platform's part of keeping a release key private (signing_key.hpp):
// whether a key file is open to anyone but its owner, and how the system
// says a file already exists.
#pragma once

#include <filesystem>

#include "files/file_reader.hpp"
#include "patch/src/error.hpp"

namespace quellan::site {

// Fails unless `key`, the key file open at `path`, is a regular file that
// no one but its owner can read. The rules are those of the open file, so
// they cannot change between this check and the read.
//   POSIX: no permission bit for group or others ("signing key {path} is
//   open to others (permissions 0644): a release key must be readable by
//   its owner only; run chmod 600 {path}").
//   Windows: the file has a DACL, and each entry of it that allows any
//   access at all is for the file's owner, the user running the tool,
//   SYSTEM or the Administrators group ("signing key {path} is open to
//   others ({account} has access): a release key must be readable by its
//   owner only; run icacls \"{path}\" /inheritance:r /grant:r
//   \"%USERNAME%:F\""); a missing (NULL) DACL, which lets everyone in, or an
//   entry of a kind not read here, fails the same way.
// Also "signing key {path} is not a regular file", or the system's text.
[[nodiscard]] Result<void> check_key_file_access(const FileReader& key,
                                                 const std::filesystem::path& path);

// Whether `error` is the system's "file exists" (EEXIST; on Windows
// ERROR_ALREADY_EXISTS or ERROR_FILE_EXISTS), as write_atomic fails with
// IfExists::Fail.
[[nodiscard]] bool is_file_exists_error(const EngineError& error);

}  // namespace quellan::site
