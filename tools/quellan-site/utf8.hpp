// UTF-8 validity of texts that go into a manifest (file names, the release
// label). The manifest is UTF-8 by definition and its writer copies bytes as
// they are, so anything else has to be refused before it is written.
#pragma once

#include <string_view>

namespace quellan::site {

// True when `text` is well-formed UTF-8: no stray continuation bytes, no
// truncated sequences, no overlong forms, no surrogates, nothing above
// U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

}  // namespace quellan::site
