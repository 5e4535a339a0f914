// Text from outside (a manifest, a site's answers, a command line) made safe
// to show in a message: nothing in it can move a terminal's cursor, change
// its colours, end the line or cut it short, in quellan-update's terminal or
// in the launcher's window. Every link of an EngineError and every filled
// template placeholder passes through here.
#pragma once

#include <string>
#include <string_view>

namespace quellan {

// `text` with each control character written out: NUL, tab, line feed and
// carriage return as \0 \t \n \r, every other C0 control, DEL and each C1
// control (U+0080 to U+009F, as UTF-8) as \u{hex} (lower case, no leading
// zeros, as the JSON reader's messages show them), and each byte that is
// not part of well-formed UTF-8 as \xhh. Everything else stays as it is,
// non-ASCII letters and "…" included. "\" itself is not escaped, so a
// Windows path reads as written; the result therefore passes through
// unchanged a second time.
[[nodiscard]] std::string escape_controls(std::string_view text);

}  // namespace quellan
