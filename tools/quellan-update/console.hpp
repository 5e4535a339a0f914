// The terminal quellan-update writes to, per platform.
#pragma once

namespace quellan::update_tool {

// Whether standard error is a terminal (progress is then drawn as a bar
// redrawn in place, else written as lines).
[[nodiscard]] bool stderr_is_terminal();

// For the life of the object, the console shows what the tool writes:
// UTF-8 text and the escape sequence that clears the rest of a line. The
// tool writes UTF-8 bytes as they are, whatever the output is; on Windows a
// console shows them as UTF-8 only under code page 65001, so that is set,
// with the console's escape sequence processing, and both are put back as
// they were at the end (the console outlives the tool). Pipes and files get
// the same bytes, untouched. Nothing to do on POSIX systems.
class ConsoleSetup {
 public:
  ConsoleSetup();
  ~ConsoleSetup();
  ConsoleSetup(const ConsoleSetup&) = delete;
  ConsoleSetup& operator=(const ConsoleSetup&) = delete;

 private:
  unsigned output_code_page_ = 0;
  unsigned long error_mode_ = 0;
  bool restore_mode_ = false;
};

}  // namespace quellan::update_tool
