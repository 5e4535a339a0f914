// Paths that name one file or folder on a case-insensitive disk and two on a
// case-sensitive one. A release is published from one kind of disk and
// installed on both: on NTFS or APFS the second of "readme" and "README"
// overwrites the first, and a launcher that compares names exactly would
// remove and fetch one of them again on every run. Letter case is folded
// with fold_letter_case (letter_case.hpp). Pure; nothing here touches the disk.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "patch/src/path_safety.hpp"

namespace quellan {

struct LetterCaseClash {
  std::size_t first = 0;   // index in the list of the earlier path
  std::size_t second = 0;  // and of the later one
  // Where each path meets the other, as it spells it: empty for the whole
  // path, else the folder of it ("Data" of "Data/a.txt").
  std::string_view first_folder;
  std::string_view second_folder;
};

// Two of `paths` (components split under `rules`, empty and "." ones
// skipped) that differ somewhere only in letter case, or nothing. Two paths
// that fold to the same path are reported before any other clash (as
// "Data/a.txt" and "data/A.TXT", whole); otherwise the first path whose
// name of a file or folder is spelled otherwise by an earlier path ("readme"
// and the folder "README" of "README/notes"; the folders "Data" and "data"
// of "Data/a.txt" and "data/b.txt"). Paths spelled exactly alike do not
// clash: that is the same file, a rule of its own (check_manifest). Each
// name is looked at once, so a list of a million paths takes a moment.
[[nodiscard]] std::optional<LetterCaseClash> find_letter_case_clash(
    std::span<const std::string_view> paths, PathRules rules);

}  // namespace quellan
