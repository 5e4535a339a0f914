// A site that a test publishes and a TestHttpServer serves: a folder laid out
// as the launcher reads it (test_site), and what the server was asked for.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "patch/src/manifest.hpp"
#include "temp_dir.hpp"
#include "test_http_server.hpp"
#include "test_site.hpp"

namespace quellan::testing {

class ServedSite {
 public:
  ServedSite() { server_.serve_directory(dir_.path()); }

  [[nodiscard]] test::TestHttpServer& server() { return server_; }
  [[nodiscard]] const std::filesystem::path& root() const { return dir_.path(); }
  // The site URL, as given with --site.
  [[nodiscard]] std::string url() const { return server_.url(); }
  [[nodiscard]] std::string manifest_url() const;
  // The request path of the manifest: "/download/{platform}/manifest.json".
  [[nodiscard]] static std::string manifest_path();
  [[nodiscard]] std::string chunk_url(const std::string& id) const;
  [[nodiscard]] std::filesystem::path chunk_file(const std::string& id) const;

  // Publishes a new manifest; chunks of earlier publications stay.
  Manifest publish(const SiteFiles& files, const std::string& executable);
  void publish(const Manifest& manifest, const std::map<std::string, Bytes>& contents);

  // How many requests the server has had: a mark for the ones that follow.
  [[nodiscard]] std::size_t request_count() const { return server_.requests().size(); }
  // The chunk ids requested after `mark`, sorted.
  [[nodiscard]] std::vector<std::string> chunks_requested_since(std::size_t mark) const;
  // The paths requested after `mark`, in order.
  [[nodiscard]] std::vector<std::string> paths_requested_since(std::size_t mark) const;

 private:
  TempDir dir_;
  test::TestHttpServer server_;
};

// Every distinct chunk id of `files`, sorted.
[[nodiscard]] std::vector<std::string> distinct_chunks(const std::vector<FileEntry>& files);
// The sum of the sizes of those chunks.
[[nodiscard]] std::uint64_t distinct_chunk_bytes(const std::vector<FileEntry>& files);

}  // namespace quellan::testing
