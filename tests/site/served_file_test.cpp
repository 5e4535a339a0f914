#include "served_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "scratch_dir.hpp"

namespace quellan::site {
namespace {

using Status = ServedFile::Status;

class ServedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path() / "site";
    std::filesystem::create_directories(root_ / "download" / "chunks");
    std::filesystem::create_directories(root_ / "download" / "signatures");
    std::ofstream(root_ / "download" / "manifest.json") << "{}";
    std::ofstream(root_ / "download" / "signatures" / (std::string(64, 'a') + ".sig")) << "sig\n";
    std::ofstream(root_ / "download" / "chunks" / "abc") << "chunk";
    std::ofstream(dir_.path() / "secret") << "outside";
    std::filesystem::create_symlink(dir_.path() / "secret", root_ / "escape");
    std::filesystem::create_symlink("download/chunks/abc", root_ / "inside-link");
    root_ = std::filesystem::canonical(root_);
  }

  // Status and, when found, the file's size and type.
  std::tuple<Status, std::uint64_t, std::string> look_up(std::string_view path) {
    ServedFile served = open_served_file(root_, path);
    if (served.fd >= 0) ::close(served.fd);
    return {served.status, served.size, served.content_type};
  }

  testing::ScratchDir dir_;
  std::filesystem::path root_;
};

TEST_F(ServedFileTest, ServesRegularFilesBelowTheRoot) {
  EXPECT_EQ(look_up("/download/manifest.json"),
            std::make_tuple(Status::Found, 2u, std::string("application/json")));
  EXPECT_EQ(look_up("/download/signatures/" + std::string(64, 'a') + ".sig"),
            std::make_tuple(Status::Found, 4u, std::string("text/plain; charset=utf-8")));
  EXPECT_EQ(look_up("/download/chunks/abc"),
            std::make_tuple(Status::Found, 5u, std::string("application/octet-stream")));
  EXPECT_EQ(std::get<0>(look_up("/download//chunks/abc")), Status::Found);
  EXPECT_EQ(std::get<0>(look_up("/inside-link")), Status::Found);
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
      {"/escape", Status::NotFound},  // a link to a file outside
      {"/", Status::NotFound},        // no listings
      {"/download", Status::NotFound},
      {"/download/chunks/missing", Status::NotFound},
      {"/download/manifest.json/x", Status::NotFound},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(std::get<0>(look_up(row.path)), row.status);
  }
}

}  // namespace
}  // namespace quellan::site
