#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "install/process.hpp"
#include "install/utf16_windows.hpp"
#include "written_file.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* RECORD_VARIABLE = L"QUELLAN_TEST_RECORD_ARGUMENTS";

// When this test program is started with RECORD_VARIABLE set, it is the
// child of a test below: it writes its working directory and arguments
// (program name excepted), each ended by a NUL, to the file named there, and
// ends before any test runs.
[[maybe_unused]] const bool recorded_as_child = [] {
  wchar_t record[4096];
  const DWORD length = ::GetEnvironmentVariableW(RECORD_VARIABLE, record, 4096);
  if (length == 0 || length >= 4096) return false;
  std::string text = to_utf8(fs::current_path().wstring());
  text += '\0';
  const std::vector<std::string> args = process_arguments();
  for (std::size_t i = 1; i < args.size(); ++i) text += args[i] + '\0';
  const fs::path part = fs::path(record).wstring() + L".tmp";
  std::ofstream(part, std::ios::binary) << text;
  fs::rename(part, fs::path(record));
  ::ExitProcess(0);
}();

fs::path this_program() {
  auto exe = running_executable();
  EXPECT_TRUE(exe.ok());
  return exe.ok() ? *exe : fs::path();
}

// What a child started with `args` (and `working_dir`) recorded: its working
// directory, then its arguments; empty when it recorded nothing in time.
std::vector<std::string> start_recording_child(const std::vector<std::string>& args,
                                               const std::optional<fs::path>& working_dir = {}) {
  const fs::path record = fs::temp_directory_path() / ("quellan-record-" + std::to_string(::GetCurrentProcessId()));
  fs::remove(record);
  ::SetEnvironmentVariableW(RECORD_VARIABLE, record.c_str());
  const Result<void> started = start_process(this_program(), args, working_dir);
  ::SetEnvironmentVariableW(RECORD_VARIABLE, nullptr);
  EXPECT_TRUE(started.ok()) << render_error(started.error());
  const std::string text = testing::wait_for_written_file(record).value_or("");
  fs::remove(record);
  return testing::nul_terminated_fields(text);
}

TEST(StartProcess, EachArgumentArrivesWholeAndInOrder) {
  const std::vector<std::string> args = {"--", "--worlds", "https://example.org/a b/worlds", "",
                                         "say \"hi\"", "C:\\dir with space\\", "a\\\\\"b", "\t",
                                         "Spieler Ä 日本", "x\ny"};
  std::vector<std::string> fields = start_recording_child(args);
  ASSERT_FALSE(fields.empty()) << "the child recorded nothing";
  fields.erase(fields.begin());  // its working directory
  EXPECT_EQ(fields, args);
}

TEST(StartProcess, TheChildStartsInTheWorkingDirectoryGiven) {
  const fs::path dir = fs::temp_directory_path() / L"quellan work dir Ä";
  fs::create_directories(dir);
  const std::vector<std::string> fields = start_recording_child({"x"}, dir);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_TRUE(fs::equivalent(fs::path(std::u8string(fields[0].begin(), fields[0].end())), dir)) << fields[0];
  std::error_code ignored;  // the child may still be ending in it
  fs::remove(dir, ignored);
}

TEST(StartProcess, AFailedStartIsTheSystemsError) {
  const fs::path missing = fs::temp_directory_path() / "quellan-missing" / "game.exe";
  const struct {
    const char* name;
    fs::path program;
    std::optional<fs::path> working_dir;
    std::string code;
  } rows[] = {
      {"no such program", missing, std::nullopt, "(os error 3)"},
      {"no such working directory", this_program(), missing.parent_path(), "(os error 267)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Result<void> started = start_process(row.program, {"x"}, row.working_dir);
    ASSERT_FALSE(started.ok());
    EXPECT_TRUE(render_error(started.error()).ends_with(row.code)) << render_error(started.error());
  }
}

TEST(RunningExecutable, IsThisProgramsAbsolutePath) {
  const fs::path exe = this_program();
  EXPECT_TRUE(exe.is_absolute()) << exe;
  EXPECT_TRUE(fs::is_regular_file(exe)) << exe;
  EXPECT_EQ(exe.extension(), ".exe");
}

}  // namespace
}  // namespace quellan
