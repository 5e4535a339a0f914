#include "served_site.hpp"

#include <algorithm>

#include "patch/src/remote_layout.hpp"
#include "site_requests.hpp"

namespace quellan::testing {

std::string ServedSite::manifest_path() { return "/download/" + manifest_location(CURRENT_PLATFORM); }

std::string ServedSite::manifest_url() const { return server_.url(manifest_path()); }

std::string ServedSite::chunk_url(const std::string& id) const {
  return server_.url("/download/" + chunk_location(id));
}

std::filesystem::path ServedSite::chunk_file(const std::string& id) const {
  return dir_.path() / "download" / "chunks" / id;
}

Manifest ServedSite::publish(const SiteFiles& files, const std::string& executable) {
  return testing::publish(dir_.path(), files, executable);
}

void ServedSite::publish(const Manifest& manifest, const std::map<std::string, Bytes>& contents) {
  write_site(dir_.path(), manifest, contents);
}

std::vector<std::string> ServedSite::chunks_requested_since(std::size_t mark) const {
  std::vector<std::string> ids = test::requested_chunks(server_.requests(), mark);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<std::string> ServedSite::paths_requested_since(std::size_t mark) const {
  const auto log = server_.requests();
  std::vector<std::string> paths;
  for (std::size_t i = mark; i < log.size(); ++i) paths.push_back(log[i].path);
  return paths;
}

std::vector<std::string> distinct_chunks(const std::vector<FileEntry>& files) {
  std::vector<std::string> ids;
  for (const FileEntry& file : files) {
    for (const ChunkRef& chunk : file.chunks) ids.push_back(chunk.hash);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::uint64_t distinct_chunk_bytes(const std::vector<FileEntry>& files) {
  std::map<std::string, std::uint64_t> sizes;
  for (const FileEntry& file : files) {
    for (const ChunkRef& chunk : file.chunks) sizes[chunk.hash] = chunk.size;
  }
  std::uint64_t total = 0;
  for (const auto& [id, size] : sizes) total += size;
  return total;
}

}  // namespace quellan::testing
