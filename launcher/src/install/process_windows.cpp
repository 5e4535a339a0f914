#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "files/os_error.hpp"
#include "install/command_line_quote.hpp"
#include "install/process.hpp"
#include "install/utf16_windows.hpp"

namespace quellan {
namespace {

EngineError last_error() { return os_error(static_cast<int>(::GetLastError())); }

struct LocalFreeDeleter {
  void operator()(LPWSTR* memory) const { ::LocalFree(memory); }
};

// A parent with a console (a terminal, quellan-update, a test) shares it
// with the child, as a POSIX child shares the terminal. The launcher itself
// is a GUI program without one: a console program it starts would open a
// console window of its own, so it gets a hidden console instead
// (CREATE_NO_WINDOW). DETACHED_PROCESS would leave such a child no console at
// all, and its writes to standard output would fail.
DWORD console_flags() { return ::GetConsoleWindow() == nullptr ? CREATE_NO_WINDOW : 0; }

}  // namespace

Result<std::filesystem::path> running_executable() {
  // The loader's record of the path the image was loaded from: after a
  // self-update renamed the running file aside, it still names the path,
  // which then holds the new launcher.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) return last_error();
    if (length < size) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    // Truncated: the length was the buffer's; try a bigger one (paths reach
    // 32767 characters).
    if (buffer.size() >= 65536) return os_error(ERROR_INSUFFICIENT_BUFFER);
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> process_arguments() {
  int count = 0;
  const std::unique_ptr<LPWSTR, LocalFreeDeleter> argv(::CommandLineToArgvW(::GetCommandLineW(), &count));
  std::vector<std::string> args;
  if (argv == nullptr) return args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(to_utf8(argv.get()[i]));
  return args;
}

Result<void> start_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::optional<std::filesystem::path>& working_dir) {
  const std::wstring program_wide = program.wstring();
  const std::string program_text = to_utf8(program_wide);
  auto line = windows_command_line(program_text, args);
  if (!line) return std::move(line).error();
  auto line_wide = to_utf16(*line);
  if (!line_wide) return EngineError::message("the command line {} is not UTF-8", {*line});
  std::wstring dir_wide;
  if (working_dir) dir_wide = working_dir->wstring();

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // The program is named whole (lpApplicationName), so the search path and
  // the "C:\Program.exe" reading of an unquoted path never apply. No handle
  // of this process is inherited: no connection, staged file or lock leaks
  // into the game or a restarted launcher.
  if (!::CreateProcessW(program_wide.c_str(), line_wide->data(), nullptr, nullptr, FALSE,
                        console_flags(), nullptr, working_dir ? dir_wide.c_str() : nullptr, &startup,
                        &info)) {
    return last_error();
  }
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return {};
}

void end_process(int status) {
  // At once, without DLL detach or atexit work, which could wait on a lock
  // a drawing or downloading thread holds.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  ::ExitProcess(static_cast<UINT>(status));  // not reached
}

}  // namespace quellan
