// A promote: a release the site keeps (a copy in releases/, or the current
// manifest) made the current release again, under a new release number, so
// that launchers, which refuse a release numbered below the highest they
// installed, take it. Rolling back is promoting an earlier release.
//
// The promoted manifest is the kept one with one field changed: its version
// label gets " (release {new}, promoted from release {old})" (an earlier
// such ending is replaced, so labels do not grow). New bytes are needed, as
// a signature is named by its manifest's hash: the kept bytes under a new
// number would have to replace that release's own signature, and a cache or
// mirror still holding the old file would serve the old number beside them,
// which launchers past it refuse. The new number in the label makes the
// bytes those of no other release. The old release and its signature stay
// as they were; a replay of them is refused by every launcher that took the
// promoted one.
//
// Every chunk the release names must still be in the site (gc removes those
// of releases older than it keeps); otherwise nothing is written. The rest
// is publish's: site lock, signature, copy of the replaced manifest,
// manifest, number (release_placement.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "patch/src/error.hpp"
#include "patch/src/platform.hpp"
#include "release_placement.hpp"
#include "release_signing.hpp"

namespace quellan::site {

struct PromoteRequest {
  std::filesystem::path site;
  Platform platform = Platform::LinuxX86_64;
  std::uint64_t release = 0;                // the kept release to promote
  const ReleaseSigning* signing = nullptr;  // none: the promoted release is unsigned
};

struct PromoteReport {
  std::string version;  // the promoted manifest's label
  PlacedRelease placed;
};

// `label` with the promotion ending for `number` and `from`, any earlier
// such ending removed first. Pure.
[[nodiscard]] std::string promoted_label(std::string_view label, std::uint64_t number,
                                         std::uint64_t from);

// Promotes `request.release`. Fails, with nothing written, with
//   "site {} is not a directory",
//   the site lock's message,
//   "release {n} of {platform} is not kept in {site}; kept: {numbers}" (or
//   "; it keeps no release of {platform}"),
//   the manifest reader's "{path} does not parse: ...",
//   "cannot promote release {n} of {platform}: {k} of the {total} chunks it
//   names are no longer in {site} (gc removed them), the first {id}",
// or with the failures of release_placement.hpp.
[[nodiscard]] Result<PromoteReport> promote(const PromoteRequest& request);

}  // namespace quellan::site
