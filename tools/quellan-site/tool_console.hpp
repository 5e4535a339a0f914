// The command line and terminal quellan-site works with, per platform.
#pragma once

#include <string>
#include <vector>

namespace quellan::site {

// The program's arguments after its name, as UTF-8. POSIX systems hand them
// over as bytes, taken as they are; on Windows they are read from the
// UTF-16 command line (argv there is in the ANSI code page, which cannot
// hold every file name).
[[nodiscard]] std::vector<std::string> utf8_arguments(int argc, char** argv);

// Whether standard error is a terminal (a progress line is then drawn).
[[nodiscard]] bool stderr_is_terminal();

// For its lifetime, a Windows console shows the tool's UTF-8 output as UTF-8
// (code page 65001) and handles the escape sequence that clears a line; both
// are put back at the end, since the console outlives the tool. Pipes and
// files get the same bytes, untouched. Nothing to do on POSIX systems.
class Utf8Console {
 public:
  Utf8Console();
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  unsigned output_code_page_ = 0;
  unsigned long error_mode_ = 0;
  bool restore_mode_ = false;
};

}  // namespace quellan::site
