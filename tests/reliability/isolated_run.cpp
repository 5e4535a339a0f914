/*
 * Forks, redirects the child's standard output into a pipe and executes the program there, while
 * the parent collects that output until it ends or the deadline passes. The parent then reaps the
 * child, which yields both its status and its peak memory for the IsolatedOutcome.
 */
#include "isolated_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quellan::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Between fork and exec: async-signal-safe calls only.
[[noreturn]] void start_child(const char* program, char* const* argv, int out,
                              std::uint64_t address_space_bytes, ChildSetUp set_up,
                              const char* set_up_argument) {
  ::dup2(out, STDOUT_FILENO);
  ::close(out);
  // Runs after standard output was redirected, so the reason for a skip reaches the parent as
  // ordinary output, with exit status 0.
  if (set_up != nullptr) {
    if (const char* cannot = set_up(set_up_argument)) {
      constexpr const char PREFIX[] = "skip: ";
      [[maybe_unused]] ssize_t ignored = ::write(STDOUT_FILENO, PREFIX, sizeof PREFIX - 1);
      ignored = ::write(STDOUT_FILENO, cannot, std::strlen(cannot));
      ::_exit(0);
    }
  }
  // The limit is set last because it survives exec, while the set-up still runs without it.
  if (!built_with_a_sanitizer()) {
    const rlimit limit{address_space_bytes, address_space_bytes};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  ::execv(program, argv);
  ::_exit(127);
}

}  // namespace

std::string IsolatedOutcome::how_it_ended() const {
  // The timeout is tested first because run_isolated leaves `signal` at 0 and `exit_status` at -1
  // in that case.
  if (timed_out) return "timed out";
  if (signal != 0) return "killed by signal " + std::to_string(signal);
  return "finished with status " + std::to_string(exit_status);
}

// GCC announces a sanitizer through macros, Clang through __has_feature. The latter is used in a
// nested #if because a preprocessor that lacks it could not parse the expression.
bool built_with_a_sanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

IsolatedOutcome run_isolated(const std::string& program, const std::vector<std::string>& args,
                             std::chrono::milliseconds deadline, std::uint64_t address_space_bytes,
                             ChildSetUp set_up, const std::string& set_up_argument) {
  IsolatedOutcome outcome;
  // `argv` points into these strings, so they must stay unchanged until the fork. Both are built
  // beforehand because allocating memory between fork and exec is not async-signal-safe.
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  // Close-on-exec drops the original pipe descriptors in the new program; the copy dup2 makes on
  // standard output does not inherit the flag. The parent closes its own write end too, since its
  // read reports the end only once no write end is open.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    outcome.output = "pipe failed";
    return outcome;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    start_child(program.c_str(), argv.data(), pipe_fds[1], address_space_bytes, set_up,
                set_up_argument.c_str());
  }
  ::close(pipe_fds[1]);
  const auto end = Clock::now() + deadline;
  char buffer[4096];
  for (;;) {
    // Recomputed on each pass, so a child that keeps writing cannot extend its time. The cast
    // rounds down: less than a millisecond left counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) {
      outcome.timed_out = true;
      ::kill(child, SIGKILL);
      break;
    }
    pollfd readable{pipe_fds[0], POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
    // Zero is a poll timeout and a negative value an error such as an interrupting signal; either
    // way the deadline check above decides what happens next.
    if (ready <= 0) continue;
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the child is done with its output (or dead)
    outcome.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);

  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // After a timeout the status only reflects the SIGKILL sent above, so it is not reported as the
  // program's own end.
  if (!outcome.timed_out && WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (!outcome.timed_out && WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.peak_rss_kib = usage.ru_maxrss;
  return outcome;
}

}  // namespace quellan::testing
