// ChildProcess: a program a test starts and waits for (or kills), with chosen
// arguments and environment variables; its standard output and error go to
// files, read back when it has ended.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quellan::test {

struct ProgramOutcome {
  bool exited = false;   // ended by returning or exit(); exit_status is set
  int exit_status = -1;
  int signal = 0;        // the signal that ended it, when it did not exit
  std::string out;       // everything written to standard output
  std::string err;       // everything written to standard error
};

class ChildProcess {
 public:
  // Starts `program` with argv[0] = the program's path and then `args`, the
  // test's environment with `environment` set on top of it, standard input
  // from /dev/null, output captured below `capture_dir` (which must exist).
  // Throws std::runtime_error when the program cannot be started.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& environment,
               const std::filesystem::path& capture_dir);
  // Kills the program if it still runs, and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }
  // Sends `signal` to this program only.
  void kill(int signal) const;
  // Waits until the program has ended; may be called once.
  ProgramOutcome wait();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::filesystem::path out_path_;
  std::filesystem::path err_path_;
};

// Starts the program and waits for it.
ProgramOutcome run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& environment,
                           const std::filesystem::path& capture_dir);

}  // namespace quellan::test
