#include "served_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "served_file_fixture.hpp"

namespace quellan::site {
namespace {

TEST_F(ServedFileTest, ServesRegularFilesBelowTheRoot) {
  EXPECT_EQ(look_up("/download/manifest.json"),
            std::make_tuple(Status::Found, 2u, std::string("application/json")));
  EXPECT_EQ(look_up("/download/signatures/" + std::string(64, 'a') + ".sig"),
            std::make_tuple(Status::Found, 4u, std::string("text/plain; charset=utf-8")));
  EXPECT_EQ(look_up("/download/chunks/abc"),
            std::make_tuple(Status::Found, 5u, std::string("application/octet-stream")));
  EXPECT_EQ(std::get<0>(look_up("/download//chunks/abc")), Status::Found);
}

TEST_F(ServedFileTest, TheOpenFileReadsTheServedBytes) {
  ServedFile served = open_served_file(root_, "/download/chunks/abc");
  ASSERT_EQ(served.status, Status::Found);
  ASSERT_TRUE(served.file.has_value());
  std::uint8_t bytes[16];
  const Result<std::size_t> got = served.file->read(bytes);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), *got), "chunk");
}

TEST_F(ServedFileTest, RefusesEscapesAndFindsNoOtherFiles) {
  struct Row {
    std::string_view path;
    Status status;
  };
  const Row rows[] = {
      {"/../secret", Status::BadPath},
      {"/download/../../secret", Status::BadPath},
      {"/download/..", Status::BadPath},
      {"/./download/manifest.json", Status::BadPath},
      {"download/manifest.json", Status::BadPath},
      {"", Status::BadPath},
      {std::string_view("/download/manifest.json\0.x", 26), Status::BadPath},
      {"/", Status::NotFound},  // no listings
      {"/download", Status::NotFound},
      {"/download/chunks/missing", Status::NotFound},
      {"/download/manifest.json/x", Status::NotFound},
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
