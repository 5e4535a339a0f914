// Deterministic pseudo-random bytes for test fixtures: the same seed gives the
// same bytes on every run and machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quellan::testing {

// `size` bytes drawn from a splitmix64 stream started at `seed`.
std::vector<std::uint8_t> seeded_bytes(std::size_t size, std::uint64_t seed);

// The splitmix64 generator itself, for tests that draw values one by one.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();

 private:
  std::uint64_t state_;
};

}  // namespace quellan::testing
