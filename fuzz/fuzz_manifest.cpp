// Arbitrary bytes into parse_manifest. An accepted manifest must come back
// unchanged through write_manifest; a refused one must carry one message
// ending in a position that lies inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "patch/src/manifest_json.hpp"
#include "patch/src/manifest_writer.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// "... at line L column C" names a place in `text`: line L exists and its
// first C bytes hold no line feed.
void check_position(std::string_view text, const std::string& message) {
  const std::size_t at = message.rfind(" at line ");
  check(at != std::string::npos);
  const std::size_t column_at = message.find(" column ", at);
  check(column_at != std::string::npos);
  const unsigned long long line = std::strtoull(message.c_str() + at + 9, nullptr, 10);
  const unsigned long long column = std::strtoull(message.c_str() + column_at + 8, nullptr, 10);
  check(line >= 1);
  std::size_t line_start = 0;
  for (unsigned long long i = 1; i < line; ++i) {
    const std::size_t newline = text.find('\n', line_start);
    check(newline != std::string_view::npos);
    line_start = newline + 1;
  }
  check(line_start + column <= text.size());
  check(text.substr(line_start, column).find('\n') == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quellan::Result<quellan::Manifest> manifest = quellan::parse_manifest(text);
  if (!manifest.ok()) {
    check(manifest.error().links().size() == 1);
    check_position(text, manifest.error().links().front());
    return 0;
  }
  const std::string written = quellan::write_manifest(*manifest);
  quellan::Result<quellan::Manifest> back = quellan::parse_manifest(written);
  check(back.ok());
  check(*back == *manifest);
  check(quellan::write_manifest(*back) == written);
  return 0;
}
