// Cuts a file into the chunks the chunk rule gives, reading it in pieces: at
// most two maximum-size chunks of the file are held at a time, whatever its size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "patch/src/error.hpp"
#include "files/file_reader.hpp"

namespace quellan {

class FileChunker {
 public:
  [[nodiscard]] static Result<FileChunker> open(const std::filesystem::path& path);
  // Cuts what `reader` has left.
  explicit FileChunker(FileReader reader);

  // The next chunk's bytes, valid until the next call; empty at end of file.
  // A read error is the operating system's.
  [[nodiscard]] Result<std::span<const std::uint8_t>> next();

  // Bytes read from the file so far, the chunks handed out and those still
  // held ahead of them: a measure of reading progress.
  [[nodiscard]] std::uint64_t bytes_read() const { return bytes_read_; }

 private:
  [[nodiscard]] Result<void> refill();

  FileReader reader_;
  // Left uninitialised: only bytes read into it are ever looked at, and a file
  // of a few bytes then costs no zeroing of the whole buffer.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t start_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // one past the last byte read
  std::uint64_t bytes_read_ = 0;
  bool at_eof_ = false;
};

}  // namespace quellan
