/*
 * Checks on Linux that os_error renders the system's message followed by its number, alike for a
 * raw errno value and a std::error_code.
 */
#include "files/os_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace quellan {
namespace {

#ifdef __linux__
TEST(OsError, IsTheSystemTextThenTheNumber) {
  struct Row {
    int errnum;
    std::string_view text;
  };
  const Row rows[] = {
      {ENOENT, "No such file or directory (os error 2)"},
      {EACCES, "Permission denied (os error 13)"},
      {ENOSPC, "No space left on device (os error 28)"},
      {EISDIR, "Is a directory (os error 21)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.errnum);
    const EngineError error = os_error(row.errnum);
    // A single link, so the text compared next is the system error alone, with no context joined
    // to it.
    EXPECT_EQ(error.links().size(), 1u);
    EXPECT_EQ(render_error(error), row.text);
  }
}

TEST(OsError, FileSystemErrorCodesReadTheSameAsErrnoValues) {
  // Nothing here creates the parent folder, so file_size fails with ENOENT (2) and, given a code
  // to fill, sets it instead of throwing.
  const std::filesystem::path missing =
      std::filesystem::temp_directory_path() / "quellan-fs-test-no-such-dir" / "file";
  std::error_code code;
  (void)std::filesystem::file_size(missing, code);
  ASSERT_TRUE(code);
  EXPECT_EQ(render_error(os_error(code)), "No such file or directory (os error 2)");
  EXPECT_EQ(render_error(os_error(code)), render_error(os_error(ENOENT)));
}
#endif

}  // namespace
}  // namespace quellan
