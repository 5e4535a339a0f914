// Whether a file may be run as a program by its owner: the owner's execute
// bit on POSIX; nothing on Windows, whose files have no such permission.
#pragma once

#include <filesystem>
#include <optional>

namespace quellan::testing {

[[nodiscard]] std::optional<bool> execute_permission(const std::filesystem::path& path);

}  // namespace quellan::testing
