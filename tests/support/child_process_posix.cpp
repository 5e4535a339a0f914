/*
 * Runs a program through posix_spawn with its output going to files. The constructor builds the
 * argument and environment arrays, opens the capture files in the child and records the pid;
 * wait() reaps the child and then turns its status and the two files into a ProgramOutcome. The
 * reaped_ flag ties the members together: once it is set, neither kill() nor the destructor
 * touches the pid.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace quellan::test {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "NAME=value" for every variable: the current ones, then the overrides.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    // Overridden names are left out here and added below, so a name in the overrides appears once,
    // with its new value.
    if (!overrides.contains(name)) entries.push_back(text);
  }
  for (const auto& [name, value] : overrides) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers refer into `texts`, which must stay alive and unchanged while they are used. The
// closing null ends the array, as posix_spawn expects for argv and envp.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& environment,
                           const std::filesystem::path& capture_dir) {
  // Numbers the capture files across all instances in this process, so children sharing a
  // directory do not overwrite each other's output: stdout.0, then stdout.1.
  static std::atomic<int> started{0};
  const std::string tag = std::to_string(started++);
  out_path_ = capture_dir / ("stdout." + tag);
  err_path_ = capture_dir / ("stderr." + tag);

  std::vector<std::string> argv_texts{program.string()};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts = environment_with(environment);
  std::vector<char*> argv = pointers_to(argv_texts);
  std::vector<char*> envp = pointers_to(env_texts);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // posix_spawn returns the error number itself, so the message below is built from rc and not
  // from errno.
  const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(rc));
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    // A signal handler can interrupt waitpid, in which case the child is still unreaped and the
    // call is repeated.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

void ChildProcess::kill(int signal) const {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

ProgramOutcome ChildProcess::wait() {
  ProgramOutcome outcome;
  // A second call gets the default outcome: not exited, status -1, signal 0 and no text.
  if (pid_ <= 0 || reaped_) return outcome;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return outcome;
  }
  // After reaping, the system may give the pid to another process, so it must not be signalled
  // again.
  reaped_ = true;
  if (WIFEXITED(status)) {
    outcome.exited = true;
    outcome.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  // Read after the program has ended, so that all it wrote itself is in the files.
  outcome.out = read_text(out_path_);
  outcome.err = read_text(err_path_);
  return outcome;
}

ProgramOutcome run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& environment,
                           const std::filesystem::path& capture_dir) {
  ChildProcess child(program, args, environment, capture_dir);
  return child.wait();
}

}  // namespace quellan::test
