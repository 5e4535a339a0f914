// A stand-in game for the launch tests. It writes the file "record" beside
// itself: its working directory, then each argument after the program name
// as the system split the command line (CommandLineToArgvW on Windows), each
// in UTF-8 and followed by a NUL byte. The record is written atomically, so
// a test that sees it sees all of it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/write_atomic.hpp"
#include "install/process.hpp"

int main() {
  using namespace quellan;
  const Result<std::filesystem::path> exe = running_executable();
  if (!exe) return 2;
  const std::u8string dir = std::filesystem::current_path().u8string();
  std::string record(dir.begin(), dir.end());
  record += '\0';
  const std::vector<std::string> args = process_arguments();
  for (std::size_t i = 1; i < args.size(); ++i) {
    record += args[i];
    record += '\0';
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(record.data());
  const Result<void> written = write_atomic(exe->parent_path() / "record", {bytes, record.size()});
  if (!written) {
    std::fprintf(stderr, "%s\n", render_error(written.error()).c_str());
    return 1;
  }
  return 0;
}
