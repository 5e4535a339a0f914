#include "files/disk_space.hpp"

#include <limits>

namespace quellan {

std::uint64_t blocks_for(std::uint64_t size, const DiskSpace& space) {
  constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t block = space.block == 0 ? 1 : space.block;
  const std::uint64_t whole = size / block + (size % block != 0 ? 1 : 0);
  // Within a block of 2^64: more than can be counted, never wrapped to less.
  if (whole > MOST / block) return MOST;
  return whole * block;
}

}  // namespace quellan
