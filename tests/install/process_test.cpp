/*
 * Checks that a program launched by start_process does not inherit an ignored SIGPIPE: the test
 * ignores the signal itself, then reads the mask a started shell reported through a file.
 */
#include "install/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "temp_dir.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;

// The "SigIgn" mask a started program reports for itself.
std::string ignored_signals_of_a_started_program() {
  testing::TempDir tmp;
  const fs::path record = tmp / "record";
  // Written under a temporary name and then renamed, so the polling below cannot find a
  // half-written record.
  const std::string script = "grep SigIgn /proc/$$/status > '" + record.string() + ".tmp' && mv '" +
                             record.string() + ".tmp' '" + record.string() + "'";
  EXPECT_TRUE(start_process("/bin/sh", {"-c", script}).ok());
  // Waits about 5 seconds (500 polls of 10 ms); after that the line stays empty and the caller's
  // prefix check fails.
  for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(record);
  std::string line;
  std::getline(in, line);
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
  // Signal n is bit n - 1: SIGPIPE is 13 on Linux, so ignoring it would set hex 1000.
  const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << line;
}

}  // namespace
}  // namespace quellan
