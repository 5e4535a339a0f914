/*
 * Writes plain text in a program's place; the expected error is rendered from the system's code,
 * so no wording is fixed here.
 */
#include <windows.h>

#include "unstartable_program.hpp"

#include "files/os_error.hpp"
#include "test_site.hpp"

namespace quellan::testing {

void write_unstartable_program(const std::filesystem::path& path) {
  write_file(path, to_bytes("this is text, not a program\r\n"));
}

std::string unstartable_program_error() { return render_error(os_error(ERROR_BAD_EXE_FORMAT)); }

}  // namespace quellan::testing
