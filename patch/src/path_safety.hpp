// How a manifest path becomes a path on the player's disk. A manifest could
// otherwise make the launcher write outside its own install directory, so
// every path that is not a plain relative path is refused.
//
// Two rule sets exist, one per kind of platform; both are pure functions so
// that each can be checked on any build. Callable from any thread; nothing
// here touches the disk.
#pragma once

#include <filesystem>
#include <string_view>

#include "patch/src/error.hpp"
#include "patch/src/platform.hpp"

namespace quellan {

enum class PathRules {
  // "/" and "\" both separate; roots, UNC/device prefixes and drive
  // prefixes ("C:") exist.
  Windows,
  // "/" is the only separator and "\" an ordinary character of a name
  // (Linux, macOS).
  SlashOnly,
};

// The rules of the launcher built for `platform`.
[[nodiscard]] constexpr PathRules path_rules_for(Platform platform) {
  return platform == Platform::WindowsX86_64 ? PathRules::Windows : PathRules::SlashOnly;
}

// The rules of the platform this program was built for.
inline constexpr PathRules NATIVE_PATH_RULES = path_rules_for(CURRENT_PLATFORM);

// True when `c` separates the components of a manifest path under `rules`.
[[nodiscard]] constexpr bool is_path_separator(char c, PathRules rules) {
  return c == '/' || (rules == PathRules::Windows && c == '\\');
}

// True when every component of `path` is a plain name under `rules`: it does
// not start at a root ("/", and under Windows rules also "\" or a drive
// prefix), is not "." nor starts with a "." component, and has no ".."
// component. Empty components and inner "." components are skipped; the empty
// path is plain and names the base itself. A NUL byte anywhere makes a path
// unplain: the operating system would cut the name there ("..\0x" would turn
// into "..").
[[nodiscard]] bool is_plain_relative_path(std::string_view path,
                                          PathRules rules = NATIVE_PATH_RULES);

// `base`, a separator unless `base` already ends in one, then
// `manifest_path` with its "/" written as the platform's preferred separator
// (unchanged but on Windows, where they become "\"). Fails
// with "manifest path {} leaves the install directory" when the path is not
// plain under `rules`. FileEntry::local_path is this with the native rules.
[[nodiscard]] Result<std::filesystem::path> join_manifest_path(
    const std::filesystem::path& base, std::string_view manifest_path,
    PathRules rules = NATIVE_PATH_RULES);

// A path from UTF-8 text (manifest texts and site URLs are UTF-8; on Windows
// a plain std::string would be read in the ANSI code page instead).
[[nodiscard]] std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace quellan
