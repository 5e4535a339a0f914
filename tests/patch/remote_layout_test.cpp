#include "patch/src/remote_layout.hpp"

#include <gtest/gtest.h>

#include <optional>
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
  EXPECT_EQ(signatures_location(Platform::LinuxX86_64), "linux-x86_64/signatures");
  EXPECT_EQ(signatures_location(Platform::WindowsX86_64), "windows-x86_64/signatures");
  EXPECT_EQ(signatures_location(Platform::MacOs), "macos/signatures");
  EXPECT_EQ(chunk_location(CHUNK_ID), "chunks/" + std::string(CHUNK_ID));
}

// A signature's name is its manifest's hash, in the one form chunk ids
// have; anything else never becomes part of a path.
TEST(RemoteLayout, SignatureLocationIsNamedByTheManifestHash) {
  const std::string id(CHUNK_ID);
  // Edited copies rather than "A" + rest: GCC's -O3 restrict check misreads
  // an insertion at the front of a temporary.
  std::string upper_case = id;
  upper_case[0] = 'A';
  std::string not_hexadecimal = id;
  not_hexadecimal[0] = 'g';
  std::string leaves_the_folder = id;
  leaves_the_folder.replace(0, 3, "../");
  const struct {
    Platform platform;
    std::string hash;
    std::string location;  // empty: refused
  } rows[] = {
      {Platform::LinuxX86_64, id, "linux-x86_64/signatures/" + id + ".sig"},
      {Platform::WindowsX86_64, id, "windows-x86_64/signatures/" + id + ".sig"},
      {Platform::MacOs, id, "macos/signatures/" + id + ".sig"},
      {Platform::LinuxX86_64, std::string(64, '0'),
       "linux-x86_64/signatures/" + std::string(64, '0') + ".sig"},
      {Platform::LinuxX86_64, "", ""},
      {Platform::LinuxX86_64, id.substr(1), ""},                        // 63 characters
      {Platform::LinuxX86_64, id + "0", ""},                            // 65
      {Platform::LinuxX86_64, upper_case, ""},
      {Platform::LinuxX86_64, not_hexadecimal, ""},
      {Platform::LinuxX86_64, leaves_the_folder, ""},
      {Platform::LinuxX86_64, id.substr(0, 32) + "/" + id.substr(33), ""},
      {Platform::LinuxX86_64, id.substr(0, 60) + ".sig", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.hash);
    const Result<std::string> location = signature_location(row.platform, row.hash);
    if (row.location.empty()) {
      ASSERT_FALSE(location.ok()) << *location;
      EXPECT_EQ(render_error(location.error()), row.hash + " is not a manifest hash");
      continue;
    }
    ASSERT_TRUE(location.ok()) << render_error(location.error());
    EXPECT_EQ(*location, row.location);
  }
  // A hostile text is shown written out.
  const Result<std::string> control = signature_location(Platform::MacOs, "\x1b[2J");
  ASSERT_FALSE(control.ok());
  EXPECT_EQ(render_error(control.error()), "\\u{1b}[2J is not a manifest hash");
}

TEST(RemoteLayout, SignedManifestHashReadsBackOnlySignatureNames) {
  const std::string id(CHUNK_ID);
  const struct {
    std::string name;
    std::optional<std::string> hash;
  } rows[] = {
      {id + ".sig", id},
      {id, std::nullopt},
      {id + ".sig.part", std::nullopt},
      {id + ".SIG", std::nullopt},
      {id.substr(1) + ".sig", std::nullopt},
      {"x" + id + ".sig", std::nullopt},
      {".sig", std::nullopt},
      {"manifest.json.sig", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<std::string_view> hash = signed_manifest_hash(row.name);
    EXPECT_EQ(hash ? std::optional<std::string>(*hash) : std::nullopt, row.hash);
  }
  // Every name signature_location makes reads back as its hash.
  const std::string location = signature_location(Platform::MacOs, id).value();
  EXPECT_EQ(signed_manifest_hash(location.substr(location.rfind('/') + 1)),
            std::optional<std::string_view>(id));
}

TEST(RemoteLayout, FullUrlsJoinBaseAndLocationWithOneSlash) {
  const std::string base = Site::from_text("https://quellan.example//").download_base();
  EXPECT_EQ(full_url(base, manifest_location(Platform::WindowsX86_64)),
            "https://quellan.example/download/windows-x86_64/manifest.json");
  EXPECT_EQ(full_url(base, signature_location(Platform::MacOs, CHUNK_ID).value()),
            "https://quellan.example/download/macos/signatures/" + std::string(CHUNK_ID) + ".sig");
  EXPECT_EQ(full_url(base, chunk_location(CHUNK_ID)),
            "https://quellan.example/download/chunks/" + std::string(CHUNK_ID));
  EXPECT_EQ(full_url(Site::from_text("").download_base(), "chunks/x"), "/download/chunks/x");
}

}  // namespace
}  // namespace quellan
