// Which file a request path names below a served directory. Only regular
// files that really lie below the directory are served: a path with a ".."
// component is refused as it stands, and a path that reaches outside through
// a symbolic link is not found. Directories are not listed. The file is
// opened through the served directory's handle along the path the links
// resolved to, never following a link, so one swapped in after the check is
// refused rather than followed (on Windows any reparse point).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_reader.hpp"

namespace quellan::site {

struct ServedFile {
  enum class Status {
    Found,     // `file` is open for reading at its start
    BadPath,   // not an absolute, plain path: ".." or "." components, NUL bytes
    NotFound,  // nothing there, not a regular file, outside the directory,
               // or a name that is not UTF-8 (no site file has one)
  };
  Status status = Status::NotFound;
  std::optional<FileReader> file;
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
