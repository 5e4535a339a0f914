#include "files/decompress.hpp"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace quellan {

namespace {

// Never reserve more than this up front, whatever a frame header claims.
constexpr std::uint64_t MAX_RESERVE = 32u * 1024 * 1024;

struct DCtxDeleter {
  void operator()(ZSTD_DCtx* dctx) const { ZSTD_freeDCtx(dctx); }
};

// The most bytes ever held: one past the limit, so the caller sees the overrun.
std::uint64_t kept_bytes(std::uint64_t limit) { return limit == UINT64_MAX ? limit : limit + 1; }

// The first frame's declared content size as a reservation hint, or 0.
std::size_t reservation_hint(std::span<const std::uint8_t> first_load, std::uint64_t limit) {
  const unsigned long long declared = ZSTD_getFrameContentSize(first_load.data(), first_load.size());
  if (declared == ZSTD_CONTENTSIZE_UNKNOWN || declared == ZSTD_CONTENTSIZE_ERROR) return 0;
  // Capped by the limit too: a header may lie, and more than that is never kept.
  const std::uint64_t cap = std::min(MAX_RESERVE, kept_bytes(limit));
  return static_cast<std::size_t>(std::min<std::uint64_t>(declared, cap));
}

}  // namespace

std::span<std::uint8_t> DecodeBuffer::room(std::size_t size, std::size_t keep) {
  if (size > capacity_) {
    // Doubling keeps the copies of a payload that outgrows its hint few.
    const std::size_t grown = std::max(size, capacity_ * 2);
    auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(grown);
    if (keep > 0) std::memcpy(larger.get(), bytes_.get(), keep);
    bytes_ = std::move(larger);
    capacity_ = grown;
  }
  return {bytes_.get(), capacity_};
}

Result<std::span<const std::uint8_t>> decompress(std::span<const std::uint8_t> payload, std::uint64_t limit,
                                                 DecodeBuffer& buffer) {
  const std::size_t in_step = ZSTD_DStreamInSize();
  const std::size_t out_step = ZSTD_DStreamOutSize();
  const std::uint64_t keep = kept_bytes(limit);

  std::span<std::uint8_t> out =
      buffer.room(reservation_hint(payload.first(std::min(payload.size(), in_step)), limit), 0);

  std::unique_ptr<ZSTD_DCtx, DCtxDeleter> dctx(ZSTD_createDCtx());
  if (!dctx) return EngineError::wrap("zstd could not allocate a decompression context");

  std::size_t produced = 0;
  std::size_t frame_state = 1;  // 0 once the last frame seen is complete and flushed
  for (std::size_t offset = 0; offset < payload.size(); offset += in_step) {
    ZSTD_inBuffer in{payload.data() + offset, std::min(in_step, payload.size() - offset), 0};
    bool output_full = false;
    // Go on while input is left, or while the decoder may still hold output.
    while (in.pos < in.size || output_full) {
      const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(out_step, keep - produced));
      if (out.size() - produced < room) out = buffer.room(produced + room, produced);
      ZSTD_outBuffer piece{out.data() + produced, room, 0};
      frame_state = ZSTD_decompressStream(dctx.get(), &piece, &in);
      if (ZSTD_isError(frame_state)) return EngineError::wrap(ZSTD_getErrorName(frame_state));
      produced += piece.pos;
      // limit + 1 bytes: the caller rejects it
      if (produced > limit) return std::span<const std::uint8_t>(out.first(produced));
      // A full buffer may leave output in the decoder, unless the frame is
      // complete: 0 means decoded and flushed, and asking again would only
      // start the next frame's header.
      output_full = piece.pos == piece.size && frame_state != 0;
    }
  }
  if (frame_state != 0) return EngineError::wrap("incomplete frame");
  return std::span<const std::uint8_t>(out.first(produced));
}

Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> payload, std::uint64_t limit) {
  DecodeBuffer buffer;
  auto decoded = decompress(payload, limit, buffer);
  if (!decoded) return std::move(decoded).error();
  return std::vector<std::uint8_t>(decoded->begin(), decoded->end());
}

}  // namespace quellan
