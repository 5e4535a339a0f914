// The code points that a quoted "found" string shows as \u{hex}: those that
// are not printable (controls, format characters, separators other than the
// space, private use, unassigned) and the combining marks that would attach to
// the character before them. The table is generated from Unicode data by
// scripts/gen-debug-escape-table.
#pragma once

#include <span>

namespace quellan::json {

struct CodePointRange {
  char32_t first;
  char32_t last;  // inclusive
};

// Sorted, disjoint, non-adjacent ranges.
[[nodiscard]] std::span<const CodePointRange> debug_escaped_ranges();

}  // namespace quellan::json
