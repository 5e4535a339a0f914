/*
 * Maps platforms to their identifier texts and back through one shared table, so both directions
 * always agree.
 */
#include "patch/src/platform.hpp"

#include <array>
#include <utility>

namespace quellan {
namespace {

// A new platform needs a row here; without one platform_name returns an empty text and
// parse_platform refuses its identifier.
constexpr std::array<std::pair<Platform, std::string_view>, 3> PLATFORM_NAMES = {{
    {Platform::LinuxX86_64, "linux-x86_64"},
    {Platform::WindowsX86_64, "windows-x86_64"},
    {Platform::MacOs, "macos"},
}};

}  // namespace

std::string_view platform_name(Platform platform) {
  for (const auto& [value, name] : PLATFORM_NAMES) {
    if (value == platform) return name;
  }
  return {};  // unreachable for a valid enumerator
}

Result<Platform> parse_platform(std::string_view text) {
  for (const auto& [value, name] : PLATFORM_NAMES) {
    if (name == text) return value;
  }
  return EngineError::message("unknown platform {}", {text});
}

}  // namespace quellan
