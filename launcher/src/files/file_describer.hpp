// Turns a file on disk into its manifest entry without holding it in memory:
// the file is cut by a FileChunker as it streams by, each chunk named by its
// id and handed to a consumer (a publish compresses the new ones) while its
// bytes are still in the chunker's buffer. The entry is the one
// FileEntry::from_bytes gives for the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "patch/src/error.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

// Called with each chunk in file order; its bytes are only valid during the
// call. A failure stops the reading and becomes the result of describe_file.
using ChunkConsumer =
    std::function<Result<void>(const ChunkRef& chunk, std::span<const std::uint8_t> bytes)>;
// Called with the number of bytes each read of the file brought in.
using ReadProgress = std::function<void(std::uint64_t bytes)>;

// The entry for the file at `disk_path`, listed under `manifest_path`. Either
// callback may be empty. A read failure is the operating system's error under
// "cannot read {disk_path}"; a failure of `consume` is passed on unchanged.
[[nodiscard]] Result<FileEntry> describe_file(const std::filesystem::path& disk_path,
                                              std::string manifest_path, bool executable,
                                              const ChunkConsumer& consume,
                                              const ReadProgress& progress);

}  // namespace quellan
