// The per-user data directory of the application "quellan" (organisation
// "velmont", qualifier "com"), below which every site's installation lives.
// Only computes a path; nothing is created.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quellan {

// The build's platform lookup: on Windows the known folder for local
// (non-roaming) application data, then velmont\quellan\data; elsewhere the
// XDG form below, read from the process environment. Empty when it cannot be
// determined.
[[nodiscard]] std::optional<std::filesystem::path> data_dir();

// The XDG form: `xdg_data_home`/quellan when that is an absolute path, else
// `home`/.local/share/quellan when a home directory is given, else nothing.
// An empty variable counts as unset (it would otherwise put the install below
// the current directory).
[[nodiscard]] std::optional<std::filesystem::path> xdg_data_dir(
    std::optional<std::string_view> xdg_data_home, std::optional<std::string_view> home);

// The Windows form: the local application-data folder, then the components
// "velmont", "quellan" and "data".
[[nodiscard]] std::filesystem::path windows_data_dir(const std::filesystem::path& local_app_data);

}  // namespace quellan
