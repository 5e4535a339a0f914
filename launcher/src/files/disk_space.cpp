#include "files/disk_space.hpp"

namespace quellan {

std::uint64_t blocks_for(std::uint64_t size, const DiskSpace& space) {
  const std::uint64_t block = space.block == 0 ? 1 : space.block;
  const std::uint64_t whole = size / block + (size % block != 0 ? 1 : 0);
  return whole * block;
}

}  // namespace quellan
