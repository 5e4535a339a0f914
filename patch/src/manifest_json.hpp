// Reading a manifest from its JSON form, as the launcher and the site tools
// receive it.
#pragma once

#include <string_view>

#include "patch/src/error.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

// Reads a manifest document. On failure the error is the reader's one message
// ending in " at line L column C"; nothing partial is returned.
[[nodiscard]] Result<Manifest> parse_manifest(std::string_view bytes);

}  // namespace quellan
