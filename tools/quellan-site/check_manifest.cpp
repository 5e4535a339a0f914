// quellan-site check-manifest FILE: whether FILE reads as a manifest (its
// JSON form and records). Prints "ok", or the reader's message with its
// position. The rules a platform adds (paths, sizes, chunk ids) are checked
// by `verify`, which knows the platform.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "files/file_reader.hpp"
#include "patch/src/manifest_json.hpp"
#include "patch/src/path_safety.hpp"

namespace quellan::site {

int run_check_manifest(Args args) {
  if (args.size() != 1) return usage_error(CHECK_MANIFEST_COMMAND);
  const std::string path(args[0]);
  const Result<std::vector<std::uint8_t>> bytes = read_whole_file(path_from_utf8(path), UINT64_MAX);
  if (!bytes) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), render_error(bytes.error()).c_str());
    return 1;
  }
  Result<Manifest> manifest =
      parse_manifest(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  std::printf("%s\n", manifest.ok() ? "ok" : render_error(manifest.error()).c_str());
  return manifest.ok() ? 0 : 1;
}

}  // namespace quellan::site
