// quellan-site's command line as UTF-8, per platform.
#pragma once

#include <string>
#include <vector>

namespace quellan::site {

// The program's arguments after its name, as UTF-8. POSIX systems hand them
// over as bytes, taken as they are; on Windows they are read from the
// UTF-16 command line (argv there is in the ANSI code page, which cannot
// hold every file name).
[[nodiscard]] std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace quellan::site
