// Reading a stored chunk back: the Zstandard payload of a chunk file decoded
// as a stream, so that neither the payload nor its content has to be held in
// memory, and a payload that expands far beyond what the manifest says is
// stopped early. It accepts what the launcher accepts: one frame or several
// in a row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "patch/src/error.hpp"

namespace quellan::site {

// Called with each decoded piece in order.
using DecodedBytes = std::function<void(std::span<const std::uint8_t> piece)>;

// Decodes the payload read from `fd` and passes the content to `consume`,
// stopping as soon as more than `limit` bytes have come out. Returns the
// number of decoded bytes passed on (at most `limit` + 1), or fails with
// "cannot read {path}: ..." , libzstd's error name for invalid data, or
// "incomplete frame" when the payload ends inside a frame (an empty payload
// included).
[[nodiscard]] Result<std::uint64_t> decode_chunk_payload(int fd, const std::filesystem::path& path,
                                                         std::uint64_t limit,
                                                         const DecodedBytes& consume);

}  // namespace quellan::site
