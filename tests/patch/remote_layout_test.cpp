#include "patch/src/remote_layout.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quellan {
namespace {

constexpr std::string_view CHUNK_ID =
    "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";

TEST(RemoteLayout, DownloadBaseDropsOnlyTrailingSlashes) {
  struct Row {
    std::string_view site_url;
    std::string_view base;
  };
  const Row rows[] = {
      {"https://quellan.example", "https://quellan.example/download"},
      {"https://quellan.example/", "https://quellan.example/download"},
      {"https://quellan.example///", "https://quellan.example/download"},
      {"https://example.org/games/quellan/", "https://example.org/games/quellan/download"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/download"},
      {"https://h/a%20b?q=1", "https://h/a%20b?q=1/download"},  // used as given, no escaping
      {"https://h\\", "https://h\\/download"},                  // only "/" is trailing junk
      {"", "/download"},
      {"/", "/download"},
      {"//", "/download"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.site_url));
    EXPECT_EQ(download_base(row.site_url), row.base);
  }
}

TEST(RemoteLayout, RelativeLocations) {
  EXPECT_EQ(manifest_location(Platform::LinuxX86_64), "linux-x86_64/manifest.json");
  EXPECT_EQ(manifest_location(Platform::WindowsX86_64), "windows-x86_64/manifest.json");
  EXPECT_EQ(manifest_location(Platform::MacOs), "macos/manifest.json");
  EXPECT_EQ(chunk_location(CHUNK_ID), "chunks/" + std::string(CHUNK_ID));
}

TEST(RemoteLayout, FullUrlsJoinBaseAndLocationWithOneSlash) {
  const std::string base = download_base("https://quellan.example//");
  EXPECT_EQ(full_url(base, manifest_location(Platform::WindowsX86_64)),
            "https://quellan.example/download/windows-x86_64/manifest.json");
  EXPECT_EQ(full_url(base, chunk_location(CHUNK_ID)),
            "https://quellan.example/download/chunks/" + std::string(CHUNK_ID));
  EXPECT_EQ(full_url(download_base(""), "chunks/x"), "/download/chunks/x");
}

}  // namespace
}  // namespace quellan
