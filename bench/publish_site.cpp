// publish_site: a small site publisher for the benchmark scripts (not a
// Google Benchmark program). It lays out SITE_DIR as the launcher reads a
// site: the current platform's manifest naming FILE's under its own name as
// the game's only file and program, and every chunk of it as a zstd payload
// in download/chunks/ID. The file is read piece by piece, so any size works;
// chunks already present are kept.
//
// Usage: bench_publish_site FILE SITE_DIR
#include <zstd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "patch/src/chunk/chunk_id.hpp"
#include "files/file_chunker.hpp"
#include "files/write_atomic.hpp"
#include "patch/src/manifest.hpp"
#include "patch/src/remote_layout.hpp"

namespace {

namespace fs = std::filesystem;
using quellan::Result;

constexpr int COMPRESSION_LEVEL = 3;

struct CCtxDeleter {
  void operator()(ZSTD_CCtx* cctx) const { ZSTD_freeCCtx(cctx); }
};

int fail(const std::string& text) {
  std::fprintf(stderr, "bench_publish_site: %s\n", text.c_str());
  return 1;
}

Result<void> write_text(const fs::path& path, const std::string& text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return quellan::write_atomic(path, {bytes, text.size()});
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quellan;
  if (argc != 3) {
    std::fputs("usage: bench_publish_site FILE SITE_DIR\n", stderr);
    return 2;
  }
  const fs::path file = argv[1];
  const fs::path download = fs::path(argv[2]) / "download";
  const fs::path chunks_dir = download / "chunks";
  std::error_code ec;
  fs::create_directories(chunks_dir, ec);
  fs::create_directories((download / manifest_location(CURRENT_PLATFORM)).parent_path(), ec);

  auto chunker = FileChunker::open(file);
  if (!chunker) return fail(file.string() + ": " + render_error(chunker.error()));
  const std::unique_ptr<ZSTD_CCtx, CCtxDeleter> cctx(ZSTD_createCCtx());
  if (!cctx) return fail("no zstd compression context");

  FileEntry entry;
  entry.path = file.filename().string();
  entry.executable = true;
  ChunkHasher whole;
  std::vector<std::uint8_t> payload;
  for (;;) {
    auto piece = chunker->next();
    if (!piece) return fail(file.string() + ": " + render_error(piece.error()));
    if (piece->empty()) break;
    whole.update(*piece);
    ChunkRef chunk{chunk_id(*piece), piece->size()};
    entry.size += chunk.size;
    const fs::path target = chunks_dir / chunk.hash;
    if (!fs::exists(target)) {
      payload.resize(ZSTD_compressBound(piece->size()));
      const std::size_t n = ZSTD_compressCCtx(cctx.get(), payload.data(), payload.size(), piece->data(),
                                              piece->size(), COMPRESSION_LEVEL);
      if (ZSTD_isError(n)) return fail(ZSTD_getErrorName(n));
      if (auto written = write_atomic(target, {payload.data(), n}); !written) {
        return fail(render_error(written.error()));
      }
    }
    entry.chunks.push_back(std::move(chunk));
  }
  entry.hash = whole.finish();

  Manifest manifest;
  manifest.version = "bench";
  manifest.executable = entry.path;
  manifest.game.push_back(std::move(entry));
  if (auto written = write_text(download / manifest_location(CURRENT_PLATFORM), write_manifest(manifest));
      !written) {
    return fail(render_error(written.error()));
  }
  std::printf("%zu chunks, %llu bytes\n", manifest.game[0].chunks.size(),
              static_cast<unsigned long long>(manifest.game[0].size));
  return 0;
}
