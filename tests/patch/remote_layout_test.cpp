#include "patch/src/remote_layout.hpp"

#include <gtest/gtest.h>

#include <string>

#include "patch/src/site.hpp"

namespace quellan {
namespace {

constexpr std::string_view CHUNK_ID =
    "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";

TEST(RemoteLayout, RelativeLocations) {
  EXPECT_EQ(manifest_location(Platform::LinuxX86_64), "linux-x86_64/manifest.json");
  EXPECT_EQ(manifest_location(Platform::WindowsX86_64), "windows-x86_64/manifest.json");
  EXPECT_EQ(manifest_location(Platform::MacOs), "macos/manifest.json");
  EXPECT_EQ(signature_location(Platform::LinuxX86_64), "linux-x86_64/manifest.json.sig");
  EXPECT_EQ(signature_location(Platform::WindowsX86_64), "windows-x86_64/manifest.json.sig");
  EXPECT_EQ(signature_location(Platform::MacOs), "macos/manifest.json.sig");
  EXPECT_EQ(chunk_location(CHUNK_ID), "chunks/" + std::string(CHUNK_ID));
}

TEST(RemoteLayout, FullUrlsJoinBaseAndLocationWithOneSlash) {
  const std::string base = Site::from_text("https://quellan.example//").download_base();
  EXPECT_EQ(full_url(base, manifest_location(Platform::WindowsX86_64)),
            "https://quellan.example/download/windows-x86_64/manifest.json");
  EXPECT_EQ(full_url(base, signature_location(Platform::MacOs)),
            "https://quellan.example/download/macos/manifest.json.sig");
  EXPECT_EQ(full_url(base, chunk_location(CHUNK_ID)),
            "https://quellan.example/download/chunks/" + std::string(CHUNK_ID));
  EXPECT_EQ(full_url(Site::from_text("").download_base(), "chunks/x"), "/download/chunks/x");
}

}  // namespace
}  // namespace quellan
