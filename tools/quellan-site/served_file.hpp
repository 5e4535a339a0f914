// Which file a request path names in a served site. Only what a launcher
// reads is served, where it reads it (patch/src/remote_layout.hpp, below the
// site's download folder): a platform's manifest, a signature of one, and a
// chunk, each under its exact name. Nothing else in the site folder is
// found: not the release key often kept beside it, the lock, earlier
// releases' copies, a write's ".part" files or anything whose name begins
// with a dot. Neither is a file its owner keeps from others
// (served_file_access.hpp). The file is opened through the site folder's
// handle without following any link below it (on Windows any reparse
// point), so a link, even one swapped in during the request, is not found.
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
    NotFound,  // anything but a published file that is there as a regular
               // file others may read
  };
  Status status = Status::NotFound;
  std::optional<FileReader> file;
  std::uint64_t size = 0;
  // "application/json" for a manifest, "text/plain; charset=utf-8" for a
  // signature, "application/octet-stream" for a chunk
  std::string content_type;
};

// Opens the file that `request_path` (decoded, starting with "/") names in
// the site folder `root`.
[[nodiscard]] ServedFile open_served_file(const std::filesystem::path& root,
                                          std::string_view request_path);

}  // namespace quellan::site
