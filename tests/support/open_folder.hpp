// Open folders for the engine's handle-based operations in tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "files/dir_handle.hpp"

namespace quellan::testing {

// The folder at `path`, created first when missing; fails the test when it
// cannot be opened.
inline DirHandle open_folder(const std::filesystem::path& path) {
  auto opened = DirHandle::open_root(path, MissingDir::Create);
  EXPECT_TRUE(opened.ok()) << render_error(opened.error());
  return std::move(opened).value();
}

}  // namespace quellan::testing
