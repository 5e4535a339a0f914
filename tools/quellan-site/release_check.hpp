// What a release must pass before the publisher writes or signs it: the
// rules a launcher of the platform applies (check_manifest), and the
// publisher's own rules on names: for Windows no "\" and no name Windows
// cannot hold (windows_names.hpp), and for every platform no two game paths
// that differ only in letter case (letter_case_clash.hpp), since every
// release may meet a case-insensitive disk. publish and sign run the same
// checks, so no manifest a launcher would refuse is ever signed.
// Pure functions.
#pragma once

#include <string_view>

#include "patch/src/error.hpp"
#include "patch/src/manifest.hpp"
#include "patch/src/platform.hpp"

namespace quellan::site {

// The first problem a launcher of `platform` finds in `manifest`, as
// "cannot {action} for {platform}: {problem}" ("publish", "sign").
[[nodiscard]] Result<void> check_acceptance(const Manifest& manifest, Platform platform,
                                            std::string_view action);

// A file name holding "\" is one file here but a folder and a file for the
// Windows launcher, which reads "\" as a separator. Refused for Windows as
// "cannot {action} for windows-x86_64: file name {path} holds ...". So is
// a name Windows cannot hold: "cannot {action} for windows-x86_64: file
// {path} has a name Windows cannot hold: {why}" (CON, a., a:b...).
[[nodiscard]] Result<void> check_file_name(std::string_view path, Platform platform,
                                           std::string_view action);

// Two game paths of `manifest` that differ only in letter case, for every
// platform: "cannot {action} for {platform}: game files {} and {} differ
// only in letter case", "...: game file {} and the folder {} of game file
// {} differ only in letter case", or "...: game files {} and {} lie in
// folders that differ only in letter case: {} and {}".
[[nodiscard]] Result<void> check_letter_case(const Manifest& manifest, Platform platform,
                                             std::string_view action);

// The checks above over every path of `manifest`, in that order.
[[nodiscard]] Result<void> check_release(const Manifest& manifest, Platform platform,
                                         std::string_view action);

}  // namespace quellan::site
