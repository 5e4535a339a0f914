#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "files/dir_handle.hpp"
#include "install/process.hpp"
#include "install/replace_exe.hpp"
#include "install/utf16_windows.hpp"
#include "written_file.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* REPLACE_VARIABLE = L"QUELLAN_TEST_REPLACE_SELF";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// When a copy of this test program is started with REPLACE_VARIABLE set to
// a folder, it is the running launcher of a test below: it replaces itself
// with the folder's "new.exe", then writes to the folder's "record" the
// outcome and the path running_executable gives after it, and ends.
[[maybe_unused]] const bool replaced_as_child = [] {
  wchar_t folder_text[4096];
  const DWORD length = ::GetEnvironmentVariableW(REPLACE_VARIABLE, folder_text, 4096);
  if (length == 0 || length >= 4096) return false;
  const fs::path folder(folder_text);
  std::string record;
  auto exe = running_executable();
  auto dir = DirHandle::open_root(folder);
  if (exe && dir) {
    const Result<void> replaced = replace_running_executable(*dir, "new.exe", *exe);
    record = replaced.ok() ? "replaced" : render_error(replaced.error());
    auto after = running_executable();
    record += '\n';
    record += after ? to_utf8(after->wstring()) : render_error(after.error());
  }
  write_text(folder / "record.tmp", record);
  fs::rename(folder / "record.tmp", folder / "record");
  ::ExitProcess(0);
}();

struct Launch {
  fs::path root;
  fs::path exe;
  std::string old_bytes;
};

// A copy of this program at ROOT/install/quellan.exe and the new launcher
// ROOT/work/new.exe; returns once the copy, started and replacing itself,
// has written its record (its outcome, then its running_executable).
std::vector<std::string> run_replacing_copy(const Launch& launch) {
  ::SetEnvironmentVariableW(REPLACE_VARIABLE, (launch.root / "work").c_str());
  const Result<void> started = start_process(launch.exe, {});
  ::SetEnvironmentVariableW(REPLACE_VARIABLE, nullptr);
  EXPECT_TRUE(started.ok());
  const std::string text = testing::wait_for_written_file(launch.root / "work" / "record").value_or("");
  const std::size_t line_end = text.find('\n');
  if (line_end == std::string::npos) return {text};
  return {text.substr(0, line_end), text.substr(line_end + 1)};
}

Launch prepare(const std::string& name) {
  Launch launch;
  launch.root = fs::temp_directory_path() / ("quellan-replace-" + name + "-" + std::to_string(::GetCurrentProcessId()));
  fs::remove_all(launch.root);
  fs::create_directories(launch.root / "install");
  fs::create_directories(launch.root / "work");
  launch.exe = launch.root / "install" / "quellan.exe";
  auto self = running_executable();
  EXPECT_TRUE(self.ok());
  fs::copy_file(*self, launch.exe);
  launch.old_bytes = read_text(launch.exe);
  write_text(launch.root / "work" / "new.exe", "the new launcher");
  return launch;
}

std::vector<std::string> set_aside_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = to_utf8(entry.path().filename().wstring());
    if (is_set_aside_name("quellan.exe", name)) names.push_back(name);
  }
  return names;
}

// Removes the leftovers once the old launcher has ended (it ends right after
// its record, but its image may stay mapped for a moment).
void clean_up_when_ended(const fs::path& exe) {
  for (int i = 0; i < 500 && !set_aside_in(exe.parent_path()).empty(); ++i) {
    remove_set_aside(exe);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST(ReplaceRunningExe, TheRunningFileIsSetAsideAndTheNewOneTakesItsPath) {
  const Launch launch = prepare("ok");
  const std::vector<std::string> record = run_replacing_copy(launch);
  ASSERT_EQ(record.size(), 2u) << record.front();
  EXPECT_EQ(record[0], "replaced");
  // The loader's record of the path is unchanged by the rename: a restart
  // starts the new launcher.
  EXPECT_EQ(fs::path(std::u8string(record[1].begin(), record[1].end())), launch.exe);
  EXPECT_EQ(read_text(launch.exe), "the new launcher");
  EXPECT_FALSE(fs::exists(launch.root / "work" / "new.exe"));
  const std::vector<std::string> aside = set_aside_in(launch.exe.parent_path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_text(launch.exe.parent_path() / aside[0]), launch.old_bytes);

  clean_up_when_ended(launch.exe);
  EXPECT_EQ(set_aside_in(launch.exe.parent_path()), std::vector<std::string>{});
  EXPECT_EQ(read_text(launch.exe), "the new launcher");
  fs::remove_all(launch.root);
}

// The new file cannot be written at the path (a folder holds its ".part"
// name): the running file is moved back and nothing is left set aside.
TEST(ReplaceRunningExe, AFailedWriteMovesTheRunningFileBack) {
  const Launch launch = prepare("fail");
  fs::create_directories(launch.root / "install" / "quellan.exe.part" / "inside");
  const std::vector<std::string> record = run_replacing_copy(launch);
  ASSERT_EQ(record.size(), 2u) << record.front();
  EXPECT_NE(record[0], "replaced");
  EXPECT_EQ(fs::path(std::u8string(record[1].begin(), record[1].end())), launch.exe);
  EXPECT_EQ(read_text(launch.exe), launch.old_bytes);
  EXPECT_EQ(set_aside_in(launch.exe.parent_path()), std::vector<std::string>{});
  EXPECT_EQ(read_text(launch.root / "work" / "new.exe"), "the new launcher");
  for (int i = 0; i < 500; ++i) {  // the copy may still be ending
    std::error_code ec;
    if (fs::remove_all(launch.root, ec) != static_cast<std::uintmax_t>(-1) && !ec) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST(ReplaceRunningExe, CanReplaceWhereAFileCanBeCreated) {
  const fs::path folder = fs::temp_directory_path() / ("quellan-probe-" + std::to_string(::GetCurrentProcessId()));
  fs::create_directories(folder);
  EXPECT_TRUE(can_replace_running_executable(folder / "quellan.exe"));
  EXPECT_TRUE(fs::is_empty(folder)) << "the probe was left behind";
  EXPECT_FALSE(can_replace_running_executable(folder / "missing" / "quellan.exe"));
  EXPECT_FALSE(can_replace_running_executable("quellan.exe"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace quellan
