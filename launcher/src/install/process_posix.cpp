#include "install/process.hpp"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

#include "files/os_error.hpp"

extern char** environ;

namespace quellan {

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return os_error(ec.value());
  // Once the file this process started from has been replaced (a self-update
  // whose restart failed), the kernel names the old image "PATH (deleted)".
  // The path the launcher lives at is still PATH, which now holds the new file.
  constexpr std::string_view DELETED = " (deleted)";
  const std::string text = path.string();
  if (text.ends_with(DELETED) && !std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    return std::filesystem::path(text.substr(0, text.size() - DELETED.size()));
  }
  return path;
}

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

namespace {

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
};

}  // namespace

Result<void> start_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::optional<std::filesystem::path>& working_dir) {
  SpawnSetup setup;
  if (working_dir) {
    const int rc = posix_spawn_file_actions_addchdir_np(&setup.actions_, working_dir->c_str());
    if (rc != 0) return os_error(rc);
  }
  // The child gets standard input, output and error and nothing else: no
  // connection, staged file or lock of this process leaks into the game or
  // a restarted launcher, whether or not it was opened close-on-exec.
  if (const int rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions_, 3); rc != 0) {
    return os_error(rc);
  }
  // The child starts with default signal dispositions and an empty mask,
  // whatever this process or a library in it (curl ignores SIGPIPE) had set.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attr_, &none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&setup.attr_, &all);
  posix_spawnattr_setflags(&setup.attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  std::string program_text = program.string();
  argv.push_back(program_text.data());
  std::vector<std::string> owned = args;
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program_text.c_str(), &setup.actions_, &setup.attr_, argv.data(), environ);
  if (rc != 0) return os_error(rc);
  return {};
}

void end_process(int status) { std::_Exit(status); }

}  // namespace quellan
