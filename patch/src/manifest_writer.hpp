// Writing a manifest in its JSON form, as the publisher does.
#pragma once

#include <string>

#include "patch/src/manifest.hpp"

namespace quellan {

// The manifest as a JSON document (object form, fields in declaration order),
// as the publisher writes it. parse_manifest(write_manifest(m)) == m.
[[nodiscard]] std::string write_manifest(const Manifest& manifest);

}  // namespace quellan
