// The only way the engine writes a file.
//
// The bytes go to the target path with ".part" appended; that file is flushed
// to stable storage, renamed over the target, and the directory holding it is
// flushed too, so the rename survives a power cut. The target therefore only
// ever holds its previous content or the complete new content. A failure is
// the operating system's error alone; a ".part" file may be left behind and is
// overwritten by the next write of the same target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "patch/src/error.hpp"

namespace quellan {

enum class FileMode { Regular, Executable };

// Streams one file into place: create(), write() any number of times, commit().
// Dropping a writer without commit() leaves the target untouched.
class AtomicWriter {
 public:
  [[nodiscard]] static Result<AtomicWriter> create(const std::filesystem::path& path,
                                                   FileMode mode = FileMode::Regular);
  AtomicWriter(AtomicWriter&& other) noexcept;
  AtomicWriter& operator=(AtomicWriter&& other) noexcept;
  AtomicWriter(const AtomicWriter&) = delete;
  AtomicWriter& operator=(const AtomicWriter&) = delete;
  ~AtomicWriter();

  [[nodiscard]] Result<void> write(std::span<const std::uint8_t> bytes);
  // Flush, rename over the target, flush the directory, close.
  [[nodiscard]] Result<void> commit();

 private:
  AtomicWriter(std::filesystem::path target, std::filesystem::path part, int fd);
  std::filesystem::path target_;
  std::filesystem::path part_;
  int fd_ = -1;
};

// Writes `bytes` to `path` through an AtomicWriter.
[[nodiscard]] Result<void> write_atomic(const std::filesystem::path& path,
                                        std::span<const std::uint8_t> bytes,
                                        FileMode mode = FileMode::Regular);

// The temporary sibling a write goes through: the full name with ".part" appended.
[[nodiscard]] std::filesystem::path part_path(const std::filesystem::path& path);

}  // namespace quellan
