#include "files/os_error.hpp"
#include "system_error_text.hpp"

namespace quellan::test {

std::string system_error_text(std::string_view, int windows_code) {
  return render_error(os_error(windows_code));
}

}  // namespace quellan::test
