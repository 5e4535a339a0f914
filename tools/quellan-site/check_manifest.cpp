// quellan-site check-manifest FILE: whether FILE is a manifest the launcher
// would accept. Prints "ok", or the reader's message with its position.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "commands.hpp"
#include "patch/src/manifest.hpp"

namespace quellan::site {
namespace {

std::string os_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

// The whole file, or false with `error` set to the system's message.
bool read_file(const std::string& path, std::string& bytes, std::string& error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    error = os_error_text(errno);
    return false;
  }
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, got);
  if (std::ferror(file.get())) {
    error = os_error_text(errno);
    return false;
  }
  return true;
}

}  // namespace

int run_check_manifest(Args args) {
  if (args.size() != 1) return usage_error(CHECK_MANIFEST_COMMAND);
  std::string bytes;
  std::string error;
  if (!read_file(std::string(args[0]), bytes, error)) {
    std::fprintf(stderr, "%s: %s\n", std::string(args[0]).c_str(), error.c_str());
    return 1;
  }
  Result<Manifest> manifest = parse_manifest(bytes);
  std::printf("%s\n", manifest.ok() ? "ok" : render_error(manifest.error()).c_str());
  return manifest.ok() ? 0 : 1;
}

}  // namespace quellan::site
