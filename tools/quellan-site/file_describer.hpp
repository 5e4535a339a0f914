// Turns a file on disk into its manifest entry without holding it in memory:
// the file is read in pieces into one buffer of 2 x MAX_CHUNK_SIZE bytes and
// cut with the launcher's chunk rule as it streams by. Each chunk's bytes are
// handed to a consumer (the publish compresses the new ones) while they are
// still in the buffer. The entry is the one FileEntry::from_bytes gives for
// the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "patch/src/error.hpp"
#include "patch/src/manifest.hpp"

namespace quellan::site {

// Called with each chunk in file order; its bytes are only valid during the
// call. A failure stops the reading and becomes the result of describe().
using ChunkConsumer = std::function<Result<void>(const ChunkRef& chunk,
                                                 std::span<const std::uint8_t> bytes)>;
// Called after each read with the number of bytes it brought in.
using ReadProgress = std::function<void(std::uint64_t bytes)>;

class FileDescriber {
 public:
  FileDescriber();

  // The entry for the file at `disk_path`, under `manifest_path`. Fails with
  // "cannot read {path}: {system text} (os error N)", or with the
  // consumer's failure.
  [[nodiscard]] Result<FileEntry> describe(const std::filesystem::path& disk_path,
                                           std::string manifest_path, bool executable,
                                           const ChunkConsumer& consume,
                                           const ReadProgress& progress);

 private:
  // Reused from file to file: a cut is settled once MAX_CHUNK_SIZE bytes lie
  // ahead of its start (the rule looks no further) or the file has ended, so
  // twice that is enough to keep reads large.
  std::vector<std::uint8_t> buffer_;
};

}  // namespace quellan::site
