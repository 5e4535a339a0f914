// A file at a program's place that the system refuses to start, and the
// error text of that refusal as render_error gives it.
#pragma once

#include <filesystem>
#include <string>

namespace quellan::testing {

// POSIX: a shell script without execute permission (EACCES). Windows: a
// text file, which is no executable image (ERROR_BAD_EXE_FORMAT).
void write_unstartable_program(const std::filesystem::path& path);
[[nodiscard]] std::string unstartable_program_error();

}  // namespace quellan::testing
