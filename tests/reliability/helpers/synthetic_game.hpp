// A seeded synthetic game whose releases change the way real ones do, for
// tests that update an install from one release to the next:
//   bin/game                  3 MiB, a new 4 KiB insertion in every release
//   data/assets.pak           2.5 MiB, 96 KiB more appended in every release
//   data/levels/level1.dat    600 KiB, replaced whole in every release
//   data/padded.bin           5 MiB of zeros, then 64 KiB replaced in every
//                             release (the zeros make chunks of the largest size)
//   readme.txt, empty.cfg     the same in every release (the second is empty)
//   data/patch-N.dat          300 KiB, only in release N (added, then removed)
// The larger files span several chunks. The same seed and release always
// give the same bytes.
#pragma once

#include <cstdint>

#include "test_site.hpp"

namespace quellan::testing {

inline constexpr const char* SYNTHETIC_EXECUTABLE = "bin/game";

// Release `release` (1 or more) of the game for `seed`.
[[nodiscard]] SiteFiles synthetic_release(std::uint64_t seed, int release);

}  // namespace quellan::testing
