// Cuts a file into the chunks the chunk rule gives, reading it in pieces: at
// most two maximum-size chunks of the file are held at a time, whatever its size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "patch/src/error.hpp"
#include "files/file_reader.hpp"

namespace quellan {

class FileChunker {
 public:
  [[nodiscard]] static Result<FileChunker> open(const std::filesystem::path& path);

  // The next chunk's bytes, valid until the next call; empty at end of file.
  // A read error is the operating system's.
  [[nodiscard]] Result<std::span<const std::uint8_t>> next();

 private:
  explicit FileChunker(FileReader reader);
  [[nodiscard]] Result<void> refill();

  FileReader reader_;
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // one past the last byte read
  bool at_eof_ = false;
};

}  // namespace quellan
