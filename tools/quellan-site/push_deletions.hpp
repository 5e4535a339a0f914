// What push --delete removes from the bucket once the new manifests are up:
// what gc --keep N would remove from the site (gc_command.cpp), judged on the
// bucket's own listing. The releases of a platform are the release copies
// in the bucket, oldest first, then the manifest just pushed; the last N are
// kept. Removed are the chunks none of the kept releases of any platform
// names, the signatures of manifests that are none of them, and the copies
// of older releases. Any other key under the prefix is never touched.
//
// A kept release must be read to know its chunks: a copy the bucket holds is
// read from the site's own releases/ folder, and one that the site lacks (or
// holds with other bytes) stops the removal, as does a manifest in the bucket
// for a platform the site does not publish: then nothing is removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "patch/src/error.hpp"
#include "push_plan.hpp"

namespace quellan::site {

// The keys (relative to the site) to delete: release copies, then
// signatures, then chunks. `remote` is the
// bucket's listing with the uploads of `plan` already in it. Errors say why
// nothing may be removed, ending in "; --delete removes nothing".
[[nodiscard]] Result<std::vector<std::string>> plan_deletions(const std::filesystem::path& site,
                                                              const PushPlan& plan,
                                                              const RemoteSite& remote,
                                                              std::uint64_t keep);

}  // namespace quellan::site
