/*
 * Builds compressed data that unpacks to far more than is sent, and framing that decoders must
 * step over. Both zero generators feed one shared-size block to a streaming compressor again and
 * again, so their input takes 1 MiB whatever the total. The Zstandard one returns a finished
 * frame, while the gzip one keeps its state between calls, so its pieces must be sent in order.
 */
#include "hostile_payloads.hpp"

#include <zstd.h>

#include <memory>
#include <stdexcept>

namespace quellan::testing {

namespace {

constexpr std::size_t ZERO_BLOCK = 1u << 20;

struct CCtxDeleter {
  void operator()(ZSTD_CCtx* cctx) const { ZSTD_freeCCtx(cctx); }
};

void check(std::size_t code) {
  if (ZSTD_isError(code)) throw std::runtime_error(ZSTD_getErrorName(code));
}

}  // namespace

std::vector<std::uint8_t> zstd_zero_bomb(std::uint64_t size) {
  std::unique_ptr<ZSTD_CCtx, CCtxDeleter> cctx(ZSTD_createCCtx());
  check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, 1));
  // Puts the content size in the frame header; the loop must then feed exactly `size` bytes, or
  // zstd reports an error.
  check(ZSTD_CCtx_setPledgedSrcSize(cctx.get(), size));
  const std::vector<std::uint8_t> zeros(ZERO_BLOCK, 0);
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buffer(ZSTD_CStreamOutSize());
  std::uint64_t fed = 0;
  for (;;) {
    const std::size_t step =
        static_cast<std::size_t>(std::min<std::uint64_t>(ZERO_BLOCK, size - fed));
    const bool last = fed + step == size;
    ZSTD_inBuffer in{zeros.data(), step, 0};
    for (;;) {
      ZSTD_outBuffer piece{buffer.data(), buffer.size(), 0};
      const std::size_t left =
          ZSTD_compressStream2(cctx.get(), &piece, &in, last ? ZSTD_e_end : ZSTD_e_continue);
      check(left);
      out.insert(out.end(), buffer.begin(),
                 buffer.begin() + static_cast<std::ptrdiff_t>(piece.pos));
      // The last block needs repeated calls until nothing is left to flush; earlier ones only
      // until their input is consumed, as zstd may hold output back.
      if (last ? left == 0 : in.pos == in.size) break;
    }
    fed += step;
    if (last) return out;
  }
}

std::vector<std::uint8_t> zstd_skippable_frame(const std::vector<std::uint8_t>& data) {
  // Magic 0x184D2A50 and the data's length, both little-endian.
  std::vector<std::uint8_t> frame = {0x50, 0x2A, 0x4D, 0x18};
  // 500 bytes of data give the length bytes F4 01 00 00.
  const auto length = static_cast<std::uint32_t>(data.size());
  for (int shift = 0; shift < 32; shift += 8) {
    frame.push_back(static_cast<std::uint8_t>(length >> shift));
  }
  frame.insert(frame.end(), data.begin(), data.end());
  return frame;
}

GzipZeros::GzipZeros() {
  // 15 window bits + 16: a gzip wrapper.
  if (deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
}

GzipZeros::~GzipZeros() { deflateEnd(&stream_); }

std::string GzipZeros::next() {
  static const std::vector<std::uint8_t> zeros(ZERO_BLOCK, 0);
  std::string out;
  char buffer[16384];
  // deflate may buffer a whole block and emit nothing, so further blocks are fed until some output
  // appears.
  while (out.empty()) {
    stream_.next_in = const_cast<Bytef*>(zeros.data());
    stream_.avail_in = static_cast<uInt>(zeros.size());
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(buffer);
      stream_.avail_out = sizeof buffer;
      deflate(&stream_, Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - stream_.avail_out);
    } while (stream_.avail_in > 0 || stream_.avail_out == 0);
  }
  return out;
}

}  // namespace quellan::testing
