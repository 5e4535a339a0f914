// A site made by a test: a manifest and zstd chunk payloads below a folder,
// laid out as the launcher reads them, built from files given in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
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

// The manifest describing `files` (and `launcher` as the launcher entry).
Manifest make_manifest(const SiteFiles& files, const std::string& executable,
                       const FileEntry& launcher = {}, const std::string& version = "1");

// Writes ROOT/download/{current platform}/manifest.json and every chunk of the
// manifest's files (game and launcher) as ROOT/download/chunks/ID.
// `contents` maps each file's path to its bytes (game paths, and the
// launcher's path for its bytes). Chunks already present are kept.
void write_site(const std::filesystem::path& root, const Manifest& manifest,
                const std::map<std::string, Bytes>& contents);

// Convenience: make_manifest + write_site for game files only.
Manifest publish(const std::filesystem::path& root, const SiteFiles& files,
                 const std::string& executable);

// The bytes of each of `entry`'s chunks, cut from the file's `content`.
std::vector<Bytes> chunk_contents(const FileEntry& entry, const Bytes& content);

// Writes every chunk of `entry` to staging/ID as a download would leave it.
void stage_chunks(const std::filesystem::path& staging, const FileEntry& entry, const Bytes& content);

// zstd frame of `content` (level 1: tests need speed, not ratio).
Bytes zstd_frame(const Bytes& content);

// Bytes of a file, or empty when it cannot be read.
Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& content);
Bytes to_bytes(std::string_view text);

}  // namespace quellan::testing
