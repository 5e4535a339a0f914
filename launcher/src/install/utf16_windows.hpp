// UTF-8 text to and from the UTF-16 of the Windows API. Windows only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quellan {

// `text` as UTF-16; nothing when it is not well-formed UTF-8.
[[nodiscard]] std::optional<std::wstring> to_utf16(std::string_view text);

// `text` as UTF-8; an unpaired surrogate (which Windows names allow) becomes
// U+FFFD, so the result is always well-formed.
[[nodiscard]] std::string to_utf8(std::wstring_view text);

}  // namespace quellan
