#include "served_file.hpp"

#include <algorithm>
#include <system_error>

#include "files/dir_handle.hpp"
#include "patch/src/path_safety.hpp"
#include "patch/src/utf8.hpp"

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

bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  const auto [outer_end, inner_end] =
      std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return outer_end == outer.end();
}

}  // namespace

ServedFile open_served_file(const std::filesystem::path& root, std::string_view request_path) {
  ServedFile served;
  if (!is_plain_request_path(request_path)) {
    served.status = ServedFile::Status::BadPath;
    return served;
  }
  // Symbolic links are resolved first, so that one pointing outside the
  // directory is caught by the comparison below.
  const std::string_view relative = request_path.substr(1);
  if (!is_valid_utf8(relative)) return served;
  std::error_code code;
  const std::filesystem::path real = std::filesystem::canonical(root / path_from_utf8(relative), code);
  if (code || !lies_within(real, root)) return served;

  auto folder = DirHandle::open_root(root);
  if (!folder) return served;
  auto file = folder->open_file(real.lexically_relative(root));
  if (!file) return served;
  const Result<EntryStatus> status = file->status();
  if (!status || status->kind != EntryKind::File) return served;
  served.status = ServedFile::Status::Found;
  served.file.emplace(std::move(file).value());
  served.size = status->size;
  served.content_type = real.extension() == ".json"  ? "application/json"
                        : real.extension() == ".sig" ? "text/plain; charset=utf-8"
                                                     : "application/octet-stream";
  return served;
}

}  // namespace quellan::site
