// The terminal the command-line tools write to, per platform.
#pragma once

namespace quellan::tools {

// Whether standard error is a terminal (progress is then drawn in place).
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

}  // namespace quellan::tools
