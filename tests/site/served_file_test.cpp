/*
 * Looks request paths up in the site folder that the fixture builds afresh for each test, and
 * checks what open_served_file answers. A path is first judged as text, where a malformed one or
 * one with dot segments is BadPath; one that is well formed but names no manifest, signature or
 * chunk is NotFound. Only a Found answer is expected to carry an open file, with its size and
 * content type. Most checks go through look_up, which drops the file, so tests that care about the
 * file itself call open_served_file directly.
 */
#include "served_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "served_file_fixture.hpp"

namespace quellan::site {
namespace {

TEST_F(ServedFileTest, ServesWhatALauncherReads) {
  // Sizes are the byte counts of what SetUp wrote: "{}" is 2, the macos manifest 7, "sig" with its
  // newline 4 and "chunk" 5.
  EXPECT_EQ(look_up(MANIFEST), std::make_tuple(Status::Found, 2u, std::string("application/json")));
  EXPECT_EQ(look_up("/download/macos/manifest.json"),
            std::make_tuple(Status::Found, 7u, std::string("application/json")));
  EXPECT_EQ(look_up(SIGNATURE),
            std::make_tuple(Status::Found, 4u, std::string("text/plain; charset=utf-8")));
  EXPECT_EQ(look_up(CHUNK), std::make_tuple(Status::Found, 5u, std::string("application/octet-stream")));
}

TEST_F(ServedFileTest, TheOpenFileReadsTheServedBytes) {
  ServedFile served = open_served_file(root_, CHUNK);
  ASSERT_EQ(served.status, Status::Found);
  ASSERT_TRUE(served.file.has_value());
  // Longer than the 5 bytes stored and not initialised, so the comparison below must take its
  // length from what read returned.
  std::uint8_t bytes[16];
  const Result<std::size_t> got = served.file->read(bytes);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), *got), "chunk");
}

// Files that lie in the site folder but are no manifest, signature or chunk
// where a launcher asks for one: not found, as if they were not there.
TEST_F(ServedFileTest, FindsNothingElseInTheSiteFolder) {
  const std::string rows[] = {
      "/release.key",
      "/.quellan-site.lock",
      "/.hidden",
      "/.git/config",
      "/download/.hidden",
      "/index.html",
      "/download/linux-x86_64/releases/1.json",
      "/download/linux-x86_64/signatures/" + MANIFEST_HASH + ".sig.part",
      "/download/chunks/" + CHUNK_ID + ".part",
      "/download/chunks/" + std::string(64, 'C'),  // ids are lower case
      "/download/unknown-platform/manifest.json",
      "/download/linux-x86_64/chunks/" + CHUNK_ID,  // chunks are shared, not per platform
      "/download//chunks/" + CHUNK_ID,
      "/download/chunks/" + CHUNK_ID + "/",
  };
  for (const std::string& path : rows) {
    SCOPED_TRACE(path);
    EXPECT_EQ(std::get<0>(look_up(path)), Status::NotFound);
    // Asked a second time because look_up does not hand out the file: a path that is not found
    // must not come with an open one either.
    EXPECT_FALSE(open_served_file(root_, path).file.has_value());
  }
}

// Dot segments are refused, not resolved: "/download/chunks/../linux-x86_64/manifest.json" would
// lead to a manifest that exists and is BadPath all the same.
TEST_F(ServedFileTest, RefusesEscapesAndFindsNoOtherFiles) {
  struct Row {
    std::string path;
    Status status;
  };
  // The row with a NUL inside states its length, 39: 36 characters of the manifest's path, the NUL
  // and ".x". Without it the string would end at the NUL and name the real manifest, which is
  // Found.
  const Row rows[] = {
      {"/../secret", Status::BadPath},
      {"/download/../../secret", Status::BadPath},
      {"/download/..", Status::BadPath},
      {"/./download/linux-x86_64/manifest.json", Status::BadPath},
      {"/download/chunks/../linux-x86_64/manifest.json", Status::BadPath},
      {"download/linux-x86_64/manifest.json", Status::BadPath},
      {"", Status::BadPath},
      {std::string("/download/linux-x86_64/manifest.json\0.x", 39), Status::BadPath},
      {"/", Status::NotFound},  // no listings
      {"/download", Status::NotFound},
      {"/download/chunks", Status::NotFound},
      {"/download/chunks/" + std::string(64, 'd'), Status::NotFound},  // no such chunk
      {"/download/linux-x86_64/manifest.json/x", Status::NotFound},
      {"/download/\xff", Status::NotFound},  // not UTF-8
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(std::get<0>(look_up(row.path)), row.status);
    EXPECT_FALSE(open_served_file(root_, row.path).file.has_value());
  }
}

}  // namespace
}  // namespace quellan::site
