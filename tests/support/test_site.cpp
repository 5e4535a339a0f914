#include "test_site.hpp"

#include <zstd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "patch/src/remote_layout.hpp"

namespace quellan::testing {

namespace fs = std::filesystem;

Bytes zstd_frame(const Bytes& content) {
  Bytes out(ZSTD_compressBound(content.size()));
  const std::size_t n = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 1);
  if (ZSTD_isError(n)) throw std::runtime_error(ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const Bytes& content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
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
  std::uint64_t offset = 0;
  for (const ChunkRef& chunk : entry.chunks) {
    pieces.emplace_back(content.begin() + static_cast<std::ptrdiff_t>(offset),
                        content.begin() + static_cast<std::ptrdiff_t>(offset + chunk.size));
    offset += chunk.size;
  }
  return pieces;
}

void stage_chunks(const fs::path& staging, const FileEntry& entry, const Bytes& content) {
  const std::vector<Bytes> pieces = chunk_contents(entry, content);
  for (std::size_t i = 0; i < pieces.size(); ++i) write_file(staging / entry.chunks[i].hash, pieces[i]);
}

namespace {

void write_chunks(const fs::path& chunks_dir, const FileEntry& entry, const Bytes& content) {
  const std::vector<Bytes> pieces = chunk_contents(entry, content);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const fs::path target = chunks_dir / entry.chunks[i].hash;
    if (!fs::exists(target)) write_file(target, zstd_frame(pieces[i]));
  }
}

}  // namespace

void write_site(const fs::path& root, const Manifest& manifest,
                const std::map<std::string, Bytes>& contents) {
  const fs::path download = root / "download";
  fs::create_directories(download / "chunks");
  auto write_entry = [&](const FileEntry& entry) {
    const auto found = contents.find(entry.path);
    if (found != contents.end()) write_chunks(download / "chunks", entry, found->second);
  };
  for (const FileEntry& entry : manifest.game) write_entry(entry);
  write_entry(manifest.launcher);
  write_file(download / manifest_location(CURRENT_PLATFORM), to_bytes(write_manifest(manifest)));
}

Manifest publish(const fs::path& root, const SiteFiles& files, const std::string& executable) {
  Manifest manifest = make_manifest(files, executable);
  std::map<std::string, Bytes> contents;
  for (const auto& [path, file] : files) contents[path] = file.content;
  write_site(root, manifest, contents);
  return manifest;
}

}  // namespace quellan::testing
