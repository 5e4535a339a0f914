/*
 * Turns files held in memory into a download tree on disk: each file's content is cut into chunks,
 * the chunks go compressed into a store, and the manifest is written after them. publish builds
 * the manifest itself, while write_site takes a finished one with a map of contents; both work
 * through SiteWriter, whose add_chunks calls must come before finish. Each walk over a file's
 * chunks goes through for_each_chunk, so stored payloads, staged files and the pieces handed to
 * tests are cut at the same places.
 */
#include "test_site.hpp"

#include <zstd.h>

#include <fstream>
#include <stdexcept>

#include "files/file_reader.hpp"
#include "files/write_atomic.hpp"
#include "patch/src/manifest_writer.hpp"
#include "patch/src/remote_layout.hpp"

namespace quellan::testing {

namespace fs = std::filesystem;

namespace {

void write_or_throw(const fs::path& path, std::span<const std::uint8_t> bytes) {
  if (Result<void> written = write_atomic(path, bytes); !written) {
    throw std::runtime_error("cannot write " + path.string() + ": " + render_error(written.error()));
  }
}

// The bytes of each chunk of `entry`, in order, as views into `content`.
template <class OnChunk>
void for_each_chunk(const FileEntry& entry, std::span<const std::uint8_t> content, OnChunk&& on_chunk) {
  // The offset is the running sum of the chunk sizes: sizes 4, 4 and 2 give views at 0, 4 and 8.
  // subspan does not check its range, so `content` must hold at least the sum of the sizes.
  std::uint64_t offset = 0;
  for (const ChunkRef& chunk : entry.chunks) {
    on_chunk(chunk, content.subspan(offset, chunk.size));
    offset += chunk.size;
  }
}

// The site being written: its chunk store, then its manifest.
class SiteWriter {
 public:
  explicit SiteWriter(const fs::path& root) : download_(root / "download") {
    // add_chunks creates no folder, so the chunk store has to exist before its first call; finish
    // makes the manifest's folder itself.
    fs::create_directories(download_ / "chunks");
  }

  // Stores the chunks of `entry`, cut from `content`; ids already stored are kept.
  void add_chunks(const FileEntry& entry, std::span<const std::uint8_t> content) const {
    for_each_chunk(entry, content, [&](const ChunkRef& chunk, std::span<const std::uint8_t> bytes) {
      const fs::path target = download_ / chunk_location(chunk.hash);
      // The file name comes from the chunk's hash, so equal chunks of several files, or of an
      // earlier release in the same folder, share one payload and are compressed once.
      if (!fs::exists(target)) write_or_throw(target, zstd_frame(bytes));
    });
  }

  // Last: the manifest names only chunks that are already in place.
  void finish(const Manifest& manifest) const {
    const fs::path target = download_ / manifest_location(CURRENT_PLATFORM);
    fs::create_directories(target.parent_path());
    write_or_throw(target, to_bytes(write_manifest(manifest)));
  }

 private:
  fs::path download_;
};

}  // namespace

Bytes zstd_frame(std::span<const std::uint8_t> content, int level) {
  // The bound is the worst case for this size, so compression cannot run out of room; the unused
  // tail is cut off below. Empty content still gives a frame of some bytes, not an empty vector.
  Bytes out(ZSTD_compressBound(content.size()));
  const std::size_t n = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), level);
  if (ZSTD_isError(n)) throw std::runtime_error(ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

Bytes read_file(const fs::path& path) {
  // Through the file library's reader, which on Windows shares deletion: a
  // ".part" still open in the engine's writer, which holds the right to
  // rename it, refuses every reader that does not.
  auto bytes = read_whole_file(path, UINT64_MAX);
  // The error is dropped here, so a caller cannot tell an unreadable file from an empty one.
  return bytes ? std::move(bytes).value() : Bytes();
}

void write_file(const fs::path& path, const Bytes& content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  // A failed open leaves the stream in a failed state and the write then does nothing, so this one
  // test covers both steps.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes to_bytes(std::string_view text) { return {text.begin(), text.end()}; }

Manifest make_manifest(const SiteFiles& files, const std::string& executable,
                       const FileEntry& launcher, const std::string& version) {
  Manifest manifest;
  manifest.version = version;
  manifest.launcher = launcher;
  manifest.executable = executable;
  for (const auto& [path, file] : files) {
    manifest.game.push_back(FileEntry::from_bytes(path, file.content, file.executable));
  }
  return manifest;
}

std::vector<Bytes> chunk_contents(const FileEntry& entry, const Bytes& content) {
  std::vector<Bytes> pieces;
  for_each_chunk(entry, content, [&](const ChunkRef&, std::span<const std::uint8_t> bytes) {
    pieces.emplace_back(bytes.begin(), bytes.end());
  });
  return pieces;
}

void stage_chunks(const fs::path& staging, const FileEntry& entry, const Bytes& content) {
  for_each_chunk(entry, content, [&](const ChunkRef& chunk, std::span<const std::uint8_t> bytes) {
    // Staged chunks are the raw bytes under the bare hash, unlike the site's store, which holds
    // zstd frames.
    write_file(staging / chunk.hash, Bytes(bytes.begin(), bytes.end()));
  });
}

void write_site(const fs::path& root, const Manifest& manifest,
                const std::map<std::string, Bytes>& contents) {
  const SiteWriter site(root);
  auto add_entry = [&](const FileEntry& entry) {
    const auto found = contents.find(entry.path);
    if (found != contents.end()) site.add_chunks(entry, found->second);
  };
  for (const FileEntry& entry : manifest.game) add_entry(entry);
  add_entry(manifest.launcher);
  site.finish(manifest);
}

Manifest publish(const fs::path& root, const SiteFiles& files, const std::string& executable,
                 const std::string& version, const std::optional<SiteLauncher>& launcher) {
  // Without a launcher the manifest carries a default FileEntry, and the matching test below skips
  // its chunks.
  const FileEntry launcher_entry =
      launcher ? FileEntry::from_bytes(launcher->path, launcher->content, true) : FileEntry{};
  Manifest manifest = make_manifest(files, executable, launcher_entry, version);
  const SiteWriter site(root);
  // The entries were made from the keys of `files`, so the lookup uses the same paths; a path not
  // found would throw instead of leaving chunks out.
  for (const FileEntry& entry : manifest.game) site.add_chunks(entry, files.at(entry.path).content);
  if (launcher) site.add_chunks(manifest.launcher, launcher->content);
  site.finish(manifest);
  return manifest;
}

}  // namespace quellan::testing
