// A publish: one release of a game for one platform, written into a site.
// Walks the game directory, cuts every file with the launcher's chunk rule,
// writes each chunk the site's store lacks (compressed on every core), then,
// with a signing key, the manifest's signature (release_signing.hpp, named by
// the manifest's hash) and last the platform's manifest. Every file goes
// through write_atomic (a flushed ".part" sibling renamed over its name), and
// the manifest is written only after every chunk it names and its signature
// are on stable storage, so a site that is interrupted at any point serves
// either the old release with its signature or the new one with its own,
// never a manifest with missing chunks or without the signature it was
// published with. What an interruption leaves behind is ".part" files and at
// worst the signature of a manifest never published, which gc removes.
// Just before the new manifest replaces the current one, the current one is
// kept as a release copy (release_history.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "patch/src/error.hpp"
#include "patch/src/platform.hpp"
#include "release_signing.hpp"

namespace quellan::site {

struct PublishRequest {
  std::filesystem::path game_dir;       // every regular file below it is published
  std::filesystem::path launcher_file;  // published under its file name
  std::string executable;               // manifest path of the game's program
  Platform platform = Platform::LinuxX86_64;
  std::string version;                  // UTF-8 release label
  int level = 9;                        // zstd level of new chunks
  std::filesystem::path site;           // created when missing
  // Signs the manifest; none: it is published unsigned. No signature of
  // another manifest can pass for its own, since each is named by the
  // bytes it signs; the same bytes published again keep theirs.
  const ReleaseSigning* signing = nullptr;
  // Publish without a signature over a site whose current manifest has one
  // (--unsigned); otherwise that is refused.
  bool allow_unsigned = false;
};

struct PublishReport {
  std::uint64_t game_files = 0;
  std::uint64_t bytes = 0;             // all files, the launcher included
  std::uint64_t chunk_refs = 0;        // chunks listed, repeats included
  std::uint64_t distinct_chunks = 0;
  std::uint64_t distinct_bytes = 0;    // uncompressed bytes of the distinct chunks
  std::uint64_t new_chunks = 0;        // written by this publish
  std::uint64_t new_bytes = 0;         // their uncompressed bytes
  std::uint64_t compressed_bytes = 0;  // their bytes on the site
  std::filesystem::path manifest;      // where the manifest went
  std::string manifest_hash;           // BLAKE3 of its bytes (its signature's name)
  // Its release number (release_history.hpp): the next one, or the current
  // one when the same bytes are published again.
  std::uint64_t release = 0;
  // Where the manifest it replaced was kept (release_history.hpp); empty
  // when none was kept (the first release, or the same one again).
  std::filesystem::path kept_release;
  std::filesystem::path signature;     // where its signature went, if signed
  std::string signature_expiry;        // "expires at ..." or "never expires", if signed
};

// What a publish reports while it runs: bytes read of bytes to read, and new
// chunks written so far. Called on the publishing thread.
using PublishProgress =
    std::function<void(std::uint64_t read, std::uint64_t total, std::uint64_t chunks_written)>;

// Publishes `request`. Checks everything it can before it writes anything:
// the game directory and its files (see list_game_files), the launcher file,
// that `executable` is one of the game's paths ("executable {} is not a file
// of the game in {}"), that the paths pass every rule a launcher for the
// platform applies (check_manifest: "cannot publish for {platform}: {problem}"),
// the names (release_check.hpp: for Windows no "\" and no name Windows
// cannot hold, and no two game paths that differ only in letter case), and
// that the site does not lie inside the game, and, without `signing` or
// `allow_unsigned`, that the platform's current manifest has no signature
// ("{site} is signed; publish with --signing-key, or with --unsigned to
// publish an unsigned release"). Then takes the site's lock and writes. The finished manifest is
// checked again, and must fit in what a launcher reads of one response
// (10,485,760 bytes); with `signing` it is signed, with its release number,
// before anything of it is written (the same bytes published again keep
// their release time). Its number is recorded after the manifest is
// written. Failures carry the path and the system's text.
[[nodiscard]] Result<PublishReport> publish(const PublishRequest& request,
                                            const PublishProgress& progress);

}  // namespace quellan::site
