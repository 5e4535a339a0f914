#include "served_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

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
  std::error_code code;
  const std::filesystem::path real =
      std::filesystem::canonical(root / std::string(request_path.substr(1)), code);
  if (code || !lies_within(real, root)) return served;

  const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return served;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return served;
  }
  served.status = ServedFile::Status::Found;
  served.fd = fd;
  served.size = static_cast<std::uint64_t>(info.st_size);
  served.content_type = real.extension() == ".json"  ? "application/json"
                        : real.extension() == ".sig" ? "text/plain; charset=utf-8"
                                                     : "application/octet-stream";
  return served;
}

}  // namespace quellan::site
