#include "xvfb_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quellan::testing {
namespace {

constexpr int STARTUP_TIMEOUT_MS = 20'000;

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::unique_ptr<XvfbServer> XvfbServer::start(std::string& why) {
  why.clear();
  std::array<int, 2> pipe_fds{};
  if (pipe(pipe_fds.data()) != 0) {
    why = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  const int read_fd = pipe_fds[0];
  const int write_fd = pipe_fds[1];
  fcntl(read_fd, F_SETFD, FD_CLOEXEC);

  // -displayfd: Xvfb picks a free display and writes its number to the pipe
  // once it accepts connections, so parallel tests never race for a number.
  std::string fd_text = std::to_string(write_fd);
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd_text, "-screen", "0", "1280x800x24",
                                   "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // fork + exec rather than posix_spawn: the server must die with this
  // process even when a test crashes, which only the child can arrange.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  close(write_fd);
  if (pid < 0) {
    close(read_fd);
    why = std::string("cannot start Xvfb: ") + std::strerror(errno);
    return nullptr;
  }

  std::string number;
  for (;;) {
    pollfd ready{read_fd, POLLIN, 0};
    if (poll(&ready, 1, STARTUP_TIMEOUT_MS) <= 0) {
      why = "Xvfb did not report a display in time";
      break;
    }
    char c = 0;
    const ssize_t got = read(read_fd, &c, 1);
    if (got <= 0) {
      why = "Xvfb exited before reporting a display (is it installed?)";
      break;
    }
    if (c == '\n') break;
    number.push_back(c);
  }
  close(read_fd);
  if (number.empty() || !why.empty()) {
    if (why.empty()) why = "Xvfb reported no display";
    stop(pid);
    return nullptr;
  }
  std::string display = ":" + number;
  setenv("DISPLAY", display.c_str(), 1);
  return std::unique_ptr<XvfbServer>(new XvfbServer(pid, std::move(display)));
}

XvfbServer::~XvfbServer() { stop(pid_); }

}  // namespace quellan::testing
