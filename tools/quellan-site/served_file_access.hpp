// The platform's part of serving only published files (served_file.hpp):
// whether a file is one its owner lets others read.
#pragma once

#include "files/file_reader.hpp"

namespace quellan::site {

// POSIX: the open file has the read permission bit for others (S_IROTH), as
// the publisher's files have under the usual umask (0644); a release key
// (0600) or a file kept to its group has not. False when the file cannot be
// looked at.
// Windows: always true. A file's access list there does not say whether it
// is meant for the web (a site below the user's profile inherits one that
// lets in its owner alone), so files are chosen by their names only.
[[nodiscard]] bool others_may_read(const FileReader& file);

}  // namespace quellan::site
