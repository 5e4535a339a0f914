/*
 * Never looks at the file, so open_served_file's other checks decide.
 */
#include "served_file_access.hpp"

namespace quellan::site {

bool others_may_read(const FileReader&) { return true; }

}  // namespace quellan::site
