// A served directory for the served-file tests: a manifest, a signature and
// a chunk below "site", and a file "secret" beside it, outside.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "scratch_dir.hpp"
#include "served_file.hpp"

namespace quellan::site {

class ServedFileTest : public ::testing::Test {
 protected:
  using Status = ServedFile::Status;

  void SetUp() override {
    root_ = dir_.path() / "site";
    std::filesystem::create_directories(root_ / "download" / "chunks");
    std::filesystem::create_directories(root_ / "download" / "signatures");
    std::ofstream(root_ / "download" / "manifest.json") << "{}";
    // Binary: on Windows a text stream would write "\r\n".
    std::ofstream(root_ / "download" / "signatures" / (std::string(64, 'a') + ".sig"), std::ios::binary) << "sig\n";
    std::ofstream(root_ / "download" / "chunks" / "abc") << "chunk";
    std::ofstream(dir_.path() / "secret") << "outside";
    root_ = std::filesystem::canonical(root_);
  }

  // Status and, when found, the file's size and type.
  std::tuple<Status, std::uint64_t, std::string> look_up(std::string_view path) {
    const ServedFile served = open_served_file(root_, path);
    return {served.status, served.size, served.content_type};
  }

  testing::ScratchDir dir_;
  std::filesystem::path root_;
};

}  // namespace quellan::site
