// Checks that a site serves what the launcher needs: every manifest parses
// and passes check_manifest for its platform (its program, paths, chunk ids
// and sizes), every chunk a manifest names is stored in no more bytes than a
// launcher reads of one response, decodes to exactly its size and its id, and
// every file's chunks, in order, make the file's size and hash. Only chunks
// whose listing passed are read. Given trusted keys, every manifest must also
// have a signature file, named by the hash of its bytes, that
// check_manifest_signature accepts now. Chunks are read and decoded in memory
// (each at most a few MiB), on every core, one file per thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "patch/src/platform.hpp"
#include "patch/src/signature/ed25519.hpp"

namespace quellan::site {

struct VerifyReport {
  // One line per problem, in manifest and file order; a chunk's problem is
  // reported once, at the first file that names it.
  std::vector<std::string> problems;
  std::vector<Platform> platforms;  // the manifests that were read
  // Those of them with no signature file named by their bytes' hash.
  std::vector<Platform> unsigned_platforms;
  std::uint64_t files = 0;          // entries checked, launchers included
  std::uint64_t bytes = 0;          // their sizes
  std::uint64_t distinct_chunks = 0;
};

// Files checked so far of all files; called on the calling thread now and
// then while the checking threads work.
using VerifyProgress = std::function<void(std::uint64_t files_done, std::uint64_t files_total)>;

// Checks every manifest of `site` (or only the one of `only`). A site with
// no manifest at all is a problem too. With `trusted` keys, each manifest's
// signature is checked first, a problem being
//   "{platform}: no signature file {path}" (the path named by the
//   manifest's hash) or
//   "{platform}: checking the manifest signature: {check_manifest_signature's message}";
// with none, signatures are not looked at.
[[nodiscard]] VerifyReport verify_site(const std::filesystem::path& site,
                                       std::optional<Platform> only,
                                       std::span<const PublicKey> trusted,
                                       const VerifyProgress& progress);

}  // namespace quellan::site
