#include "served_file.hpp"

#include <optional>

#include "files/dir_handle.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/path_safety.hpp"
#include "patch/src/remote_layout.hpp"
#include "served_file_access.hpp"
#include "site_paths.hpp"

namespace quellan::site {

namespace {

// True when `path` starts with "/" and no component is "." or "..".
bool is_plain_request_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (path.find('\0') != std::string_view::npos) return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (component == "." || component == "..") return false;
    start = end + 1;
  }
  return true;
}

// True when `location`, relative to the download folder, is exactly where a
// launcher reads a chunk, a platform's manifest or a signature of one: the
// location the layout gives for its last name must be `location` itself.
bool is_published_location(std::string_view location) {
  const std::size_t slash = location.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? location : location.substr(slash + 1);
  if (is_chunk_id(name) && chunk_location(name) == location) return true;
  const std::optional<std::string_view> signed_hash = signed_manifest_hash(name);
  for (const Platform platform : ALL_PLATFORMS) {
    if (manifest_location(platform) == location) return true;
    if (signed_hash) {
      const Result<std::string> signature = signature_location(platform, *signed_hash);
      if (signature && *signature == location) return true;
    }
  }
  return false;
}

}  // namespace

ServedFile open_served_file(const std::filesystem::path& root, std::string_view request_path) {
  ServedFile served;
  if (!is_plain_request_path(request_path)) {
    served.status = ServedFile::Status::BadPath;
    return served;
  }
  const std::string_view relative = request_path.substr(1);
  // "download/": the site's download folder as a URL path.
  const std::string download = download_dir({}).generic_string() + '/';
  if (!relative.starts_with(download) || !is_published_location(relative.substr(download.size()))) {
    return served;
  }

  auto folder = DirHandle::open_root(root);
  if (!folder) return served;
  auto file = folder->open_file(path_from_utf8(relative));
  if (!file) return served;
  const Result<EntryStatus> status = file->status();
  if (!status || status->kind != EntryKind::File || !others_may_read(*file)) return served;
  served.status = ServedFile::Status::Found;
  served.file.emplace(std::move(file).value());
  served.size = status->size;
  served.content_type = relative.ends_with(".json")  ? "application/json"
                        : relative.ends_with(".sig") ? "text/plain; charset=utf-8"
                                                     : "application/octet-stream";
  return served;
}

}  // namespace quellan::site
