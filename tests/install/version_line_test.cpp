/*
 * Checks the version text from two sides: version_line with hand-built ReleaseTrust values, which
 * do not depend on how this binary was configured, and build_version_line against the build's own
 * VERSION and RELEASE_KEYS. Both compare whole strings, spaces included.
 */
#include "install/version_line.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "patch/src/site.hpp"
#include "quellan/build_settings.hpp"
#include "seeded_signing_key.hpp"

namespace quellan {
namespace {

const std::string NOTE = " (unsigned developer build: takes the default site's manifests unsigned)";

TEST(VersionLine, MarksOnlyABuildThatTakesItsDefaultSiteUnsigned) {
  const PublicKey first = testing::seeded_signing_key(0x5e1).public_key().value();
  const PublicKey second = testing::seeded_signing_key(0x5e2).public_key().value();
  struct Row {
    const char* name;
    std::vector<PublicKey> keys;
    std::int64_t floor;  // a floor alone demands no signature
    std::string line;
  };
  // The rows pair the same floor with and without keys: the second keeps the note and the fourth
  // drops it, so the keys alone decide.
  const Row rows[] = {
      {"no keys", {}, 0, "quellan-update 1.4.2" + NOTE},
      {"no keys, a floor", {}, 1'790'000'000, "quellan-update 1.4.2" + NOTE},
      {"one key", {first}, 0, "quellan-update 1.4.2"},
      {"two keys", {first, second}, 1'790'000'000, "quellan-update 1.4.2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReleaseTrust trust;
    trust.keys = row.keys;
    trust.launcher_floor = row.floor;
    EXPECT_EQ(version_line("quellan-update", "1.4.2", trust), row.line);
  }
}

// This build's line names its version and is marked exactly when it was
// configured without release keys.
TEST(VersionLine, BuildLineFollowsTheBuildsReleaseKeys) {
  // An empty or all-blank setting counts as no keys, so a value of spaces still expects the note.
  const bool has_keys = RELEASE_KEYS.find_first_not_of(' ') != std::string_view::npos;
  const std::string expected = "quellan-launcher " + std::string(VERSION) + (has_keys ? "" : NOTE);
  EXPECT_EQ(build_version_line("quellan-launcher"), expected);
}

}  // namespace
}  // namespace quellan
