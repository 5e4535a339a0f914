/*
 * Makes a temporary directory, runs shell commands with their output logged there, and deletes it
 * at the end. The first failure fills error_, which turns later run() calls into no-ops.
 */
#include "openssl_workdir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quellan::test {

OpensslWorkdir::OpensslWorkdir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's in place, so it needs a mutable buffer.
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = "cannot make a temporary directory";
    return;
  }
  dir_ = pattern;
}

OpensslWorkdir::~OpensslWorkdir() {
  std::error_code ignored;
  // dir_ is empty when the constructor failed, and then there is nothing to remove.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

bool OpensslWorkdir::run(const std::string& command) {
  if (!ok()) return false;
  const auto log = dir_ / "openssl.log";
  // ">" truncates the log, so it holds the latest command's output.
  if (std::system((command + " >" + shell_quoted(log) + " 2>&1").c_str()) == 0) return true;
  error_ = "failed: " + command + "\n" + read_text(log);
  return false;
}

std::string shell_quoted(const std::filesystem::path& path) {
  std::string text(1, '\'');
  text += path.string();
  text += '\'';
  return text;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace quellan::test
