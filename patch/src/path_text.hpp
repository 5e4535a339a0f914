// A path as messages and the tools show it: UTF-8 text. On
// Windows a path's string() is not that (and a name holding an unpaired
// surrogate, which Windows allows, cannot be converted at all).
#pragma once

#include <filesystem>
#include <string>

namespace quellan {

// `path` as UTF-8. On POSIX systems its bytes as they are; on Windows its
// UTF-16 converted, an unpaired surrogate becoming U+FFFD. Never fails.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

}  // namespace quellan
