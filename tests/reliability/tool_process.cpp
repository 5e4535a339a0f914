/*
 * Runs a child program until it exits or a deadline passes, and returns its exit status and what
 * it wrote. The environment and arguments are first built as owned strings, then as
 * null-terminated pointer arrays over them, the form posix_spawn takes. The child writes to two
 * files in a temporary directory while the parent polls for its exit, and the files are read after
 * that wait has ended.
 */
#include "tool_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "temp_dir.hpp"
#include "test_site.hpp"

extern char** environ;

namespace quellan::testing {

std::string ToolOutcome::last_error_line() const {
  std::string text = err;
  // Drops one final line break before the search: "a\nb\n" gives "b", and a text without any break
  // comes back whole.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const auto newline = text.rfind('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

ToolOutcome run_tool(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& environment,
                     std::chrono::seconds deadline) {
  std::vector<std::string> env_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // An inherited variable that the caller also sets is left out, so the child sees that name
    // once, with the caller's value.
    if (!environment.contains(text.substr(0, text.find('=')))) env_text.push_back(text);
  }
  for (const auto& [name, value] : environment) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  // The pointers refer into env_text, which must not grow or go away before the spawn call
  // returns.
  for (std::string& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);

  // Output goes to files, so a chatty child never blocks on a full pipe.
  TempDir outputs;
  const std::string out_path = (outputs / "out").string();
  const std::string err_path = (outputs / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ToolOutcome outcome;
  // posix_spawn returns the error number itself. No child exists to wait for, and exit_status
  // stays -1.
  if (spawned != 0) {
    outcome.err = "cannot start " + program + ": " + std::strerror(spawned);
    return outcome;
  }
  const auto end = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) != child) {
    // After the kill, a blocking waitpid reaps the child, so that no zombie is left.
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      outcome.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child ended by a signal keeps exit_status at -1, but its output is still returned.
  if (!outcome.timed_out && WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  const Bytes out = read_file(out_path);
  const Bytes err = read_file(err_path);
  outcome.out.assign(out.begin(), out.end());
  outcome.err.assign(err.begin(), err.end());
  return outcome;
}

}  // namespace quellan::testing
