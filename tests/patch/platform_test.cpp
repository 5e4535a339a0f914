#include "patch/src/platform.hpp"

#include <gtest/gtest.h>

#include <string>

#include "patch/src/remote_layout.hpp"

namespace quellan {
namespace {

struct NamedPlatform {
  Platform platform;
  std::string_view name;
};

constexpr NamedPlatform ALL_PLATFORMS[] = {
    {Platform::LinuxX86_64, "linux-x86_64"},
    {Platform::WindowsX86_64, "windows-x86_64"},
    {Platform::MacOs, "macos"},
};

TEST(Platform, NamesAreTheExactIdentifiersAndParseBack) {
  for (const auto& [platform, name] : ALL_PLATFORMS) {
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(platform_name(platform), name);
    Result<Platform> parsed = parse_platform(name);
    ASSERT_TRUE(parsed.ok()) << render_error(parsed.error());
    EXPECT_EQ(*parsed, platform);
  }
}

TEST(Platform, ParseRefusesAnyOtherTextAndQuotesIt) {
  for (std::string_view text : {"", "Linux-x86_64", "WINDOWS-X86_64", "macos ", " macos",
                                "macos-aarch64", "linux", "linux_x86_64"}) {
    SCOPED_TRACE(std::string(text));
    Result<Platform> parsed = parse_platform(text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(render_error(parsed.error()), "unknown platform " + std::string(text));
    EXPECT_EQ(parsed.error().links().size(), 1u);
  }
  // A control character is shown written out.
  Result<Platform> parsed = parse_platform("windows-x86_64\n");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(render_error(parsed.error()), "unknown platform windows-x86_64\\n");
}

#if defined(__linux__) && defined(__x86_64__)
TEST(Platform, ThisBuildIsLinuxX86_64) {
  EXPECT_EQ(CURRENT_PLATFORM, Platform::LinuxX86_64);
  EXPECT_EQ(manifest_location(CURRENT_PLATFORM), "linux-x86_64/manifest.json");
}
#endif

}  // namespace
}  // namespace quellan
