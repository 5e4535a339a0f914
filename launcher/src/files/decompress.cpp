#include "files/decompress.hpp"

#include <zstd.h>

#include <algorithm>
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

Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> payload,
                                             std::uint64_t limit) {
  const std::size_t in_step = ZSTD_DStreamInSize();
  const std::size_t out_step = ZSTD_DStreamOutSize();
  const std::uint64_t keep = kept_bytes(limit);

  std::vector<std::uint8_t> out;
  out.reserve(reservation_hint(payload.first(std::min(payload.size(), in_step)), limit));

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
      out.resize(produced + room);
      ZSTD_outBuffer buffer{out.data() + produced, room, 0};
      frame_state = ZSTD_decompressStream(dctx.get(), &buffer, &in);
      if (ZSTD_isError(frame_state)) return EngineError::wrap(ZSTD_getErrorName(frame_state));
      produced += buffer.pos;
      out.resize(produced);
      if (produced > limit) return out;  // limit + 1 bytes: the caller rejects it
      // A full buffer may leave output in the decoder, unless the frame is
      // complete: 0 means decoded and flushed, and asking again would only
      // start the next frame's header.
      output_full = buffer.pos == buffer.size && frame_state != 0;
    }
  }
  if (frame_state != 0) return EngineError::wrap("incomplete frame");
  return out;
}

}  // namespace quellan
