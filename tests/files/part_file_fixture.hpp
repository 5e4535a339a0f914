// The folder the PartFile tests write into, and their ways to open a
// ".part" in it and read one back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "files/part_file.hpp"
#include "open_folder.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"

namespace quellan::testing {

class PartFileFolder : public ::testing::Test {
 protected:
  Result<PartFile> open(const std::string& name, std::uint64_t size, FileMode mode, LeftoverPart leftover) {
    return PartFile::open(dir_, name, size, mode, leftover);
  }
  Result<PartFile> open(const std::string& name, std::uint64_t size, LeftoverPart leftover = LeftoverPart::Replace) {
    return open(name, size, FileMode::Regular, leftover);
  }
  // What `part` holds from `offset`, `length` bytes, read through it.
  static Bytes read_at(const PartFile& part, std::uint64_t offset, std::size_t length) {
    Bytes bytes(length, 0xee);
    const Result<void> read = part.read_at(offset, bytes);
    EXPECT_TRUE(read.ok()) << render_error(read.error());
    return bytes;
  }

  TempDir tmp_;
  std::shared_ptr<const DirHandle> dir_ = std::make_shared<const DirHandle>(open_folder(tmp_.path()));
};

}  // namespace quellan::testing
