// The platforms a site publishes manifests for, and their identifier texts
// ("linux-x86_64", "windows-x86_64", "macos") as they appear in the site's
// layout. Pure functions, callable from any thread.
#pragma once

#include <string_view>

#include "patch/src/error.hpp"

namespace quellan {

enum class Platform { LinuxX86_64, WindowsX86_64, MacOs };

// The platform's identifier text, exact and lower case.
[[nodiscard]] std::string_view platform_name(Platform platform);

// The platform whose identifier equals `text` byte for byte. Anything else
// (other case, surrounding space, a longer text) fails with
// "unknown platform {}", the text unchanged in the placeholder.
[[nodiscard]] Result<Platform> parse_platform(std::string_view text);

// The platform this program was built for: fixed by the compiler's target,
// never detected at run time. A target we publish nothing for does not build.
#if defined(_WIN32) && (defined(_M_X64) || defined(__x86_64__))
inline constexpr Platform CURRENT_PLATFORM = Platform::WindowsX86_64;
#elif defined(__linux__) && defined(__x86_64__)
inline constexpr Platform CURRENT_PLATFORM = Platform::LinuxX86_64;
#elif defined(__APPLE__)
inline constexpr Platform CURRENT_PLATFORM = Platform::MacOs;
#else
#error "no published platform matches this build target"
#endif

}  // namespace quellan
