#include "chunk_decoding.hpp"

#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "files/os_error.hpp"

namespace quellan::site {

Result<std::uint64_t> decode_chunk_payload(int fd, const std::filesystem::path& path,
                                           std::uint64_t limit, const DecodedBytes& consume) {
  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), &ZSTD_freeDCtx);
  if (!context) return EngineError::message("zstd could not allocate a decompression context");
  std::vector<std::uint8_t> input(ZSTD_DStreamInSize());
  std::vector<std::uint8_t> output(ZSTD_DStreamOutSize());

  std::uint64_t decoded = 0;
  // Passes on this much new output, cut at limit + 1; true once over the limit.
  const auto pass_on = [&](std::size_t produced) {
    const std::uint64_t room = limit + 1 - decoded;
    const std::uint64_t take = produced < room ? produced : room;
    consume(std::span<const std::uint8_t>(output.data(), static_cast<std::size_t>(take)));
    decoded += take;
    return decoded > limit;
  };
  // What the last call returned: 0 once a frame is complete, more while a
  // frame still needs input. An empty payload holds no complete frame.
  std::size_t frame_state = 1;
  for (;;) {
    const ssize_t got = ::read(fd, input.data(), input.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error(errno).with_context("cannot read " + path.string());
    }
    if (got == 0) break;
    ZSTD_inBuffer in{input.data(), static_cast<std::size_t>(got), 0};
    // Feed this piece of input completely.
    while (in.pos < in.size) {
      ZSTD_outBuffer out{output.data(), output.size(), 0};
      frame_state = ZSTD_decompressStream(context.get(), &out, &in);
      if (ZSTD_isError(frame_state)) return EngineError::wrap(ZSTD_getErrorName(frame_state));
      if (pass_on(out.pos)) return decoded;
    }
  }
  // The decoder may hold output that did not fit in the last call.
  while (frame_state != 0) {
    ZSTD_inBuffer in{nullptr, 0, 0};
    ZSTD_outBuffer out{output.data(), output.size(), 0};
    frame_state = ZSTD_decompressStream(context.get(), &out, &in);
    if (ZSTD_isError(frame_state)) return EngineError::wrap(ZSTD_getErrorName(frame_state));
    if (out.pos == 0) break;  // no progress without input: the frame is cut short
    if (pass_on(out.pos)) return decoded;
  }
  if (frame_state != 0) return EngineError::message("incomplete frame");
  return decoded;
}

}  // namespace quellan::site
