#include "files/open_file_limit.hpp"

namespace quellan {

// Handles have no such limit on Windows.
void raise_open_file_limit() {}

void restore_open_file_limit() {}

}  // namespace quellan
