// What a release must pass before the publisher writes or signs it: the
// rules a launcher of the platform applies (check_manifest), and the
// publisher's own rule on "\" in names for Windows. publish and sign run the
// same checks, so no manifest a launcher would refuse is ever signed.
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
// "cannot {action} for windows-x86_64: file name {path} holds ...".
[[nodiscard]] Result<void> check_file_name(std::string_view path, Platform platform,
                                           std::string_view action);

// Both checks over every path of `manifest`.
[[nodiscard]] Result<void> check_release(const Manifest& manifest, Platform platform,
                                         std::string_view action);

}  // namespace quellan::site
