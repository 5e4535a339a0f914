#include "install/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>

#include "temp_dir.hpp"
#include "written_file.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;

// What `command` prints when a started shell runs it, with $$ the shell's
// own process id; empty when it printed nothing in time.
std::string output_of_a_started_shell(const std::string& command) {
  testing::TempDir tmp;
  const fs::path record = tmp / "record";
  const std::string script = command + " > '" + record.string() + ".tmp' && mv '" +
                             record.string() + ".tmp' '" + record.string() + "'";
  EXPECT_TRUE(start_process("/bin/sh", {"-c", script}).ok());
  return testing::wait_for_written_file(record).value_or("");
}

// The "SigIgn" mask a started program reports for itself.
std::string ignored_signals_of_a_started_program() {
  std::string line = output_of_a_started_shell("grep SigIgn /proc/$$/status");
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

TEST(StartProcess, TheProgramStartsWithDefaultSignalDispositions) {
  // As libcurl does during a transfer; the game must not inherit it.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &before), 0);
  const std::string line = ignored_signals_of_a_started_program();
  sigaction(SIGPIPE, &before, nullptr);

  ASSERT_TRUE(line.starts_with("SigIgn:")) << line;
  const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << line;
}

TEST(StartProcess, TheProgramGetsOnlyStandardInputOutputAndError) {
  // Descriptors this process holds open without close-on-exec, as a library
  // might: none of them may reach the program.
  const int file = ::open("/dev/null", O_RDONLY);
  int pipe_ends[2] = {-1, -1};
  ASSERT_GE(file, 0);
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const std::string listing = output_of_a_started_shell("ls /proc/$$/fd");
  ::close(file);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);

  // The shell may open descriptors of its own; ours must not be among them.
  std::set<std::string> open_in_program;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) open_in_program.insert(line);
  ASSERT_TRUE(open_in_program.contains("0") && open_in_program.contains("1") && open_in_program.contains("2")) << listing;
  for (const int ours : {file, pipe_ends[0], pipe_ends[1]}) {
    EXPECT_FALSE(open_in_program.contains(std::to_string(ours))) << "descriptor " << ours << " reached the program";
  }
}

}  // namespace
}  // namespace quellan
