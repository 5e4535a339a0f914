// What render_error gives for a failed system call, for tests that expect
// one: on POSIX the errno text `posix`, checked word for word; on Windows the
// text of the error code `windows_code` (its words vary between Windows
// versions and Wine, the code is the point).
#pragma once

#include <string>
#include <string_view>

namespace quellan::test {

[[nodiscard]] std::string system_error_text(std::string_view posix, int windows_code);

}  // namespace quellan::test
