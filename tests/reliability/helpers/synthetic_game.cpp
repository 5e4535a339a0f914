/*
 * Computes the files of a release straight from the seed and release number, not from the release
 * before it. Content drawn from a stream without a release number stays the same between releases.
 * The two helpers then insert or append bytes that depend on the release, while streams given the
 * number replace their content whole.
 */
#include "synthetic_game.hpp"

#include <string>

#include "seeded_bytes.hpp"

namespace quellan::testing {

namespace {

constexpr std::size_t KIB = 1024;

// Independent byte streams for each part of each release.
std::uint64_t stream(std::uint64_t seed, std::uint64_t part, std::uint64_t release = 0) {
  // Parts stay apart while release is below 10007: seed 1, part 5, release 2 gives 1000003 + 50035
  // + 2 = 1050040.
  return seed * 1'000'003 + part * 10'007 + release;
}

Bytes with_insertion(Bytes base, std::uint64_t seed, int release) {
  SplitMix64 place(stream(seed, 1, static_cast<std::uint64_t>(release)));
  // The remainder needs a non-empty base; the insertion can land at the very start but not at the
  // very end.
  const std::size_t at = static_cast<std::size_t>(place.next() % base.size());
  const Bytes inserted =
      seeded_bytes(4 * KIB, stream(seed, 2, static_cast<std::uint64_t>(release)));
  base.insert(base.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
  return base;
}

Bytes with_appends(Bytes base, std::uint64_t seed, int release) {
  // Release 3 is release 2's bytes plus piece 3, 288 KiB appended in all.
  for (int piece = 1; piece <= release; ++piece) {
    const Bytes tail = seeded_bytes(96 * KIB, stream(seed, 4, static_cast<std::uint64_t>(piece)));
    base.insert(base.end(), tail.begin(), tail.end());
  }
  return base;
}

}  // namespace

SiteFiles synthetic_release(std::uint64_t seed, int release) {
  const auto n = static_cast<std::uint64_t>(release);
  SiteFiles files;
  files[SYNTHETIC_EXECUTABLE] = {
      with_insertion(seeded_bytes(3 * KIB * KIB, stream(seed, 0)), seed, release), true};
  files["data/assets.pak"] = {
      with_appends(seeded_bytes(2560 * KIB, stream(seed, 3)), seed, release), false};
  files["data/levels/level1.dat"] = {seeded_bytes(600 * KIB, stream(seed, 5, n)), false};
  Bytes padded(5 * KIB * KIB, 0);
  const Bytes tail = seeded_bytes(64 * KIB, stream(seed, 7, n));
  padded.insert(padded.end(), tail.begin(), tail.end());
  files["data/padded.bin"] = {std::move(padded), false};
  files["readme.txt"] = {to_bytes("A synthetic game for seed " + std::to_string(seed) + ".\n"),
                         false};
  files["empty.cfg"] = {{}, false};
  files["data/patch-" + std::to_string(release) + ".dat"] = {
      seeded_bytes(300 * KIB, stream(seed, 6, n)), false};
  return files;
}

}  // namespace quellan::testing
