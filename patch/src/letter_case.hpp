// Letter case as the case-insensitive disks a game is installed on compare
// it (NTFS on Windows, APFS and HFS+ on macOS as they come): two names that
// fold to the same text are one name there.
//
// The folding maps each character of the Basic Multilingual Plane to the
// simple (one character) upper case of its simple lower case, from the
// Unicode 14 character data: "a" and "A" fold to "A", "é" to "É", "ω" and
// "Ω" to "Ω", and the Kelvin sign to "K", as macOS's case folding has it.
// U+0130 (İ) folds to itself: neither disk equates it with "I" or "i".
// Not covered: foldings into several characters ("ß" and "ss" stay apart),
// canonical equivalence (macOS equates a precomposed "é" with "e" and a
// combining accent; here they differ), and characters past U+FFFF (which
// NTFS does not fold either). Pure functions, callable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace quellan {

// `text` (UTF-8) with every character folded; bytes that are not part of
// well-formed UTF-8 are copied as they are. ASCII other than letters, "/"
// and "\" included, folds to itself, so a folded path has its separators
// where the path has them.
[[nodiscard]] std::string fold_letter_case(std::string_view text);

}  // namespace quellan
