// A temporary directory in which a test makes certificates with the `openssl`
// command; removed with everything in it when dropped. The first command that
// fails is kept, with its output, as error().
#pragma once

#include <filesystem>
#include <string>

namespace quellan::test {

class OpensslWorkdir {
 public:
  // A new directory below the system's temporary one, named PREFIX-XXXXXX.
  explicit OpensslWorkdir(const std::string& prefix);
  ~OpensslWorkdir();
  OpensslWorkdir(const OpensslWorkdir&) = delete;
  OpensslWorkdir& operator=(const OpensslWorkdir&) = delete;

  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }
  // False once anything failed; error() then says what.
  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }

  // Runs a shell command line, its output going to a log in the directory.
  // Does nothing and returns false after an earlier failure.
  bool run(const std::string& command);

 private:
  std::filesystem::path dir_;
  std::string error_;
};

// PATH in single quotes, for a shell command line (our temporary paths hold no quote).
[[nodiscard]] std::string shell_quoted(const std::filesystem::path& path);

// The whole content of a file; empty when it cannot be read.
[[nodiscard]] std::string read_text(const std::filesystem::path& path);

}  // namespace quellan::test
