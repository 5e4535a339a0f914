// run: starts a program, kills it with SIGKILL when a trigger fires, and
// waits until every process sharing its output has ended.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "torture_commands.hpp"

extern char** environ;

namespace quellan::torture {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto POLL_INTERVAL = std::chrono::microseconds(500);
// A run (restarts included) that has not ended by then is hung.
constexpr auto RUN_DEADLINE = std::chrono::seconds(120);

// True once the trigger's moment has come.
using Trigger = std::function<bool()>;

// A ".part" file below `dir`; with `filled`, one that holds written data (a
// new one takes no space until something is written into it).
bool any_part_file(const fs::path& dir, bool filled) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().ends_with(".part")) continue;
    struct stat st {};
    if (!filled || (::lstat(it->path().c_str(), &st) == 0 && st.st_blocks > 0)) return true;
  }
  return false;
}

// What a file looks like from outside; any change to it shows.
struct FileLook {
  std::uintmax_t inode = 0;
  std::uintmax_t size = 0;
  std::int64_t modified = 0;
  friend bool operator==(const FileLook&, const FileLook&) = default;
};

// Every file below `dir` but ".part" files, by path.
std::map<fs::path, FileLook> look_at_files(const fs::path& dir) {
  std::map<fs::path, FileLook> looks;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (it->path().filename().string().ends_with(".part") ||
        ::lstat(it->path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
      continue;
    }
    looks[it->path()] = {st.st_ino, static_cast<std::uintmax_t>(st.st_size),
                         st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec};
  }
  return looks;
}

// Null for a trigger that does not parse; "none" never fires.
Trigger parse_trigger(std::string_view text, Clock::time_point start) {
  const auto colon = text.find(':');
  const std::string_view kind = text.substr(0, colon);
  const std::string argument(colon == std::string_view::npos ? "" : text.substr(colon + 1));
  if (text == "none") return [] { return false; };
  if (kind == "after") {
    unsigned ms = 0;
    const auto [end, ec] = std::from_chars(argument.data(), argument.data() + argument.size(), ms);
    if (ec != std::errc() || end != argument.data() + argument.size()) return nullptr;
    return [start, ms] { return Clock::now() - start >= std::chrono::milliseconds(ms); };
  }
  if (argument.empty()) return nullptr;
  if (kind == "part") return [dir = fs::path(argument)] { return any_part_file(dir, false); };
  if (kind == "filled") return [dir = fs::path(argument)] { return any_part_file(dir, true); };
  if (kind == "changed") {
    return [dir = fs::path(argument), before = look_at_files(fs::path(argument))] {
      return look_at_files(dir) != before;
    };
  }
  if (kind == "file") {
    return [path = fs::path(argument)] {
      std::error_code ec;
      return fs::exists(path, ec);
    };
  }
  return nullptr;
}

// Copies everything from `fd` to `out` until every writer has closed it.
// False when `deadline` came first.
bool copy_until_closed(int fd, const std::string& out_path, Clock::time_point deadline) {
  std::ofstream out(out_path, std::ios::binary);
  char buffer[4096];
  bool closed = false;
  while (!closed && Clock::now() < deadline) {
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, 100) <= 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    closed = n <= 0;
    if (n > 0) out.write(buffer, n);
  }
  ::close(fd);
  return closed;
}

}  // namespace

int run_run(Args args) {
  if (args.size() < 4 || args[2] != "--") return 2;
  const auto start = Clock::now();
  const Trigger trigger = parse_trigger(args[0], start);
  if (!trigger) return 2;

  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
  std::vector<std::string> owned(args.begin() + 3, args.end());
  std::vector<char*> argv;
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  if (spawned != 0) {
    std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
    ::close(output[0]);
    return 1;
  }
  const auto deadline = start + RUN_DEADLINE;
  bool closed = false;
  std::thread copier(
      [&, fd = output[0]] { closed = copy_until_closed(fd, std::string(args[1]), deadline); });

  bool killed = false;
  int status = 0;
  for (;;) {
    if (::waitpid(child, &status, WNOHANG) == child) break;
    if (trigger() || Clock::now() >= deadline) {
      ::kill(child, SIGKILL);
      killed = true;
      ::waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  // A process the program started (a restarted launcher) holds the output
  // until it ends.
  copier.join();
  if (!closed || Clock::now() >= deadline) {
    std::fputs("the run (or a process it started) did not end before its deadline\n", stderr);
    return 1;
  }
  if (killed) {
    std::puts("killed");
  } else if (WIFEXITED(status)) {
    std::printf("exited %d\n", WEXITSTATUS(status));
  } else {
    std::printf("ended by signal %d\n", WTERMSIG(status));
  }
  return 0;
}

}  // namespace quellan::torture
