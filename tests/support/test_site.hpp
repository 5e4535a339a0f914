// The publisher of the tests, the test programs and the reliability helpers
// (the benchmarks use quellan-site itself): a site made from files given in
// memory, laid out below a folder as the launcher reads it.
//
// Files are cut and named by the launcher's own rule (FileEntry::from_bytes)
// and every file of the site is written by write_atomic: the chunk payloads
// first (zstd frames; a chunk already present is kept), the manifest last. A
// folder that is served while a test publishes into it therefore answers with
// the old manifest or the new one, and the new one only once its chunks are
// there. A site that cannot be written is a broken test set-up, not an
// outcome to check: such failures throw std::runtime_error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "patch/src/manifest.hpp"

namespace quellan::testing {

using Bytes = std::vector<std::uint8_t>;

struct SiteFile {
  Bytes content;
  bool executable = false;
};

// Game files by manifest path; ordered, so manifests list paths in sorted order.
using SiteFiles = std::map<std::string, SiteFile>;

// The launcher a release publishes: its manifest path and its bytes.
struct SiteLauncher {
  std::string path;
  Bytes content;
};

// zstd level of the payloads: tests need speed, not ratio.
inline constexpr int TEST_SITE_LEVEL = 1;

// The manifest describing `files` (and `launcher` as the launcher entry).
Manifest make_manifest(const SiteFiles& files, const std::string& executable,
                       const FileEntry& launcher = {}, const std::string& version = "1");

// Writes every chunk of the manifest's files (game and launcher) as
// ROOT/download/chunks/ID, then ROOT/download/{current platform}/manifest.json.
// `contents` maps each file's path to its bytes (game paths, and the
// launcher's path for its bytes); a file without contents gets no chunks,
// which lets a test publish a manifest whose chunks are missing.
void write_site(const std::filesystem::path& root, const Manifest& manifest,
                const std::map<std::string, Bytes>& contents);

// make_manifest + write_site: publishes `files` as release `version`, with
// `launcher` as the launcher entry when given, and returns the manifest.
Manifest publish(const std::filesystem::path& root, const SiteFiles& files,
                 const std::string& executable, const std::string& version = "1",
                 const std::optional<SiteLauncher>& launcher = std::nullopt);

// The bytes of each of `entry`'s chunks, cut from the file's `content`.
std::vector<Bytes> chunk_contents(const FileEntry& entry, const Bytes& content);

// Writes every chunk of `entry` to staging/ID as a download would leave it.
void stage_chunks(const std::filesystem::path& staging, const FileEntry& entry, const Bytes& content);

// One zstd frame of `content`, its size in the frame header.
Bytes zstd_frame(std::span<const std::uint8_t> content, int level = TEST_SITE_LEVEL);

// Bytes of a file, or empty when it cannot be read.
Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& content);
Bytes to_bytes(std::string_view text);

}  // namespace quellan::testing
