/*
 * Writes a script that may not be executed and gives the error text expected when starting it.
 */
#include "unstartable_program.hpp"

#include "test_site.hpp"

namespace quellan::testing {

void write_unstartable_program(const std::filesystem::path& path) {
  write_file(path, to_bytes("#!/bin/sh\n"));
  // This replaces the whole mode, so the result is 0600 whatever the umask was.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

std::string unstartable_program_error() { return "Permission denied (os error 13)"; }

}  // namespace quellan::testing
