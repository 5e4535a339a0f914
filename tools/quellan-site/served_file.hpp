// Which file a request path names below a served directory. Only regular
// files that really lie below the directory are served: a path with a ".."
// component is refused as it stands, and a path that reaches outside through
// a symbolic link is not found. Directories are not listed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quellan::site {

struct ServedFile {
  enum class Status {
    Found,     // `fd` is open for reading; the caller closes it
    BadPath,   // not an absolute, plain path: ".." or "." components, NUL bytes
    NotFound,  // nothing there, not a regular file, or outside the directory
  };
  Status status = Status::NotFound;
  int fd = -1;
  std::uint64_t size = 0;
  // "application/json" for ".json", "text/plain; charset=utf-8" for ".sig"
  // (a manifest's signature), else "application/octet-stream"
  std::string content_type;
};

// Opens the file that `request_path` (decoded, starting with "/") names
// below `root`, which must be a canonical path (std::filesystem::canonical).
[[nodiscard]] ServedFile open_served_file(const std::filesystem::path& root,
                                          std::string_view request_path);

}  // namespace quellan::site
