/*
 * Checks a key file through its open descriptor with fstat, refusing first what is not a regular
 * file and then any mode that lets group or others in. It also recognizes the system's error for a
 * file that already exists.
 */
#include "key_file_access.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "files/os_error.hpp"
#include "patch/src/path_text.hpp"

namespace quellan::site {

namespace {

// Permission bits for group and others: any of them opens the key.
constexpr mode_t OPEN_TO_OTHERS = 077;

// The mask drops the file type bits, so 0100644 prints as 0644. Four digits and the terminator fit
// in the buffer.
std::string octal_mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

Result<void> check_key_file_access(const FileReader& key, const std::filesystem::path& path) {
  const std::string name = path_text(path);
  struct stat status {};
  if (::fstat(key.native_handle(), &status) != 0) {
    return os_error(errno).with_context("cannot read signing key " + name);
  }
  if (!S_ISREG(status.st_mode)) {
    return EngineError::message("signing key {} is not a regular file", {name});
  }
  // One shared bit is enough to refuse: 0640 & 077 leaves 040, while 0600 & 077 leaves 0.
  if ((status.st_mode & OPEN_TO_OTHERS) != 0) {
    return EngineError::message(
        "signing key {} is open to others (permissions {}): a release key must be readable by "
        "its owner only; run chmod 600 {}",
        {name, octal_mode(status.st_mode), name});
  }
  return {};
}

bool is_file_exists_error(const EngineError& error) {
  return error.links() == os_error(EEXIST).links();
}

}  // namespace quellan::site
