#include "system_error_text.hpp"

namespace quellan::test {

std::string system_error_text(std::string_view posix, int) { return std::string(posix); }

}  // namespace quellan::test
