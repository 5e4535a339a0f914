// A published site for the served-file tests, in "site": a manifest, its
// signature and a chunk where a launcher reads them, and beside them files
// a site folder also holds that no launcher reads (the release key, the
// lock, an earlier release's copy, a leftover ".part", dot-files). A file
// "secret" lies beside the site, outside it. Every file is readable by
// anyone, whatever the test's umask.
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

  static inline const std::string MANIFEST_HASH = std::string(64, 'a');
  static inline const std::string CHUNK_ID = std::string(60, 'c') + "0123";
  static inline const std::string MANIFEST = "/download/linux-x86_64/manifest.json";
  static inline const std::string SIGNATURE =
      "/download/linux-x86_64/signatures/" + MANIFEST_HASH + ".sig";
  static inline const std::string CHUNK = "/download/chunks/" + CHUNK_ID;

  void SetUp() override {
    root_ = dir_.path() / "site";
    add(MANIFEST, "{}");
    add(SIGNATURE, "sig\n");
    add(CHUNK, "chunk");
    add("/download/macos/manifest.json", "{\"a\":1}");
    add("/release.key", "private");
    add("/.quellan-site.lock", "");
    add("/.hidden", "dot");
    add("/.git/config", "dot folder");
    add("/download/.hidden", "dot");
    add("/download/linux-x86_64/releases/1.json", "{}");
    add("/download/linux-x86_64/signatures/" + MANIFEST_HASH + ".sig.part", "sig\n");
    add("/download/chunks/" + CHUNK_ID + ".part", "chunk");
    add("/download/chunks/" + std::string(64, 'C'), "upper case");
    add("/download/unknown-platform/manifest.json", "{}");
    add("/download/linux-x86_64/chunks/" + CHUNK_ID, "chunk");
    add("/index.html", "page");
    std::ofstream(dir_.path() / "secret") << "outside";
    root_ = std::filesystem::canonical(root_);
  }

  // Writes `text` to the file the request path `path` names.
  void add(std::string_view path, std::string_view text) {
    const std::filesystem::path file = root_ / std::filesystem::path(path.substr(1));
    std::filesystem::create_directories(file.parent_path());
    // Binary: on Windows a text stream would write "\r\n".
    std::ofstream(file, std::ios::binary) << text;
    using std::filesystem::perms;
    std::filesystem::permissions(
        file, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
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
