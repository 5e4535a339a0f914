/*
 * Lets a test wait for a file that something else writes, and split NUL-terminated text into its
 * fields.
 */
#include "written_file.hpp"

#include <fstream>
#include <iterator>
#include <thread>

namespace quellan::testing {

std::optional<std::string> wait_for_written_file(const std::filesystem::path& file,
                                                 std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::ifstream in(file, std::ios::binary);
    if (in) return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Checked after an attempt to open, so even a zero timeout tries once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<std::string> nul_terminated_fields(const std::string& text) {
  std::vector<std::string> fields;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\0', start);
    if (end == std::string::npos) break;  // a last field without its NUL is not whole
    // An empty field is kept: "a", NUL, NUL, "b" gives "a" and "", and the unterminated "b" is
    // dropped.
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

}  // namespace quellan::testing
