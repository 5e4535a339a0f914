// How quellan-site reads the files it is given. Failures carry the path and
// the system's text: "cannot read {path}: {text} (os error N)".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "patch/src/error.hpp"

namespace quellan::site {

// A whole file's bytes, for operations that need them at once. A regular file
// is mapped read-only rather than copied; anything else (a pipe) is read into
// memory.
class FileBytes {
 public:
  [[nodiscard]] static Result<FileBytes> open(const std::string& path);

  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&&) = delete;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  [[nodiscard]] std::span<const std::uint8_t> bytes() const;

 private:
  FileBytes() = default;

  void* mapping_ = nullptr;  // set when mapped
  std::size_t mapped_size_ = 0;
  std::vector<std::uint8_t> buffer_;  // used when not mapped
};

// The chunk id of a file's whole content, read piece by piece so that the
// file never has to fit in memory.
[[nodiscard]] Result<std::string> hash_file(const std::string& path);

}  // namespace quellan::site
