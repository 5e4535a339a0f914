// The only way a file is written, by the engine and by the site tool alike.
//
// The bytes go to the target path with ".part" appended; that file is flushed
// to stable storage, renamed over the target, and the directory holding it is
// flushed too, so the rename survives a power cut. The target therefore only
// ever holds its previous content or the complete new content. A failure is
// the operating system's error alone, and the ".part" file is removed; only a
// process that ends in the middle of a write leaves one behind, and the next
// write of the same target replaces it.
//
// The ".part" file is always created anew and exclusively, in the open folder
// of the target, without following a link: a leftover entry of that name (a
// file, a link or a hard link to a file elsewhere) is removed first and never
// written through. So the target gets the permissions
// of a new file (0666 less the umask: readable by a web server's own user when
// the umask allows it), adjusted by FileMode, whatever a leftover ".part" file
// had. An owner-only file (a private key) is created 0600 from the start, so
// neither it nor its ".part" is ever open to others, not even for a moment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "files/dir_handle.hpp"
#include "files/file_mode.hpp"
#include "files/native_handle.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// What committing does when the target exists by then.
enum class IfExists {
  Replace,
  // Fail with the system's "File exists" (EEXIST; ERROR_ALREADY_EXISTS on
  // Windows), the target untouched and
  // the ".part" removed. The check and the rename are one step, so a file
  // that appears meanwhile is never replaced either.
  Fail,
};

// Whether the data reaches stable storage before the rename.
enum class DataFlush {
  // Flushed first: across a crash or a power cut the target holds its
  // previous or its complete new content.
  Before,
  // Never flushed, and the directory neither: the page cache writes it back
  // when it will, and a file removed before that never reaches the disk. A
  // power cut may leave the target holding anything (zeros, a part, nothing),
  // so only a file whose every reader verifies it before use is written so:
  // a staged chunk, checked against its id.
  None,
};

// When the directory holding the target is flushed after the rename.
enum class DirectorySync {
  // As part of the write: the rename is on stable storage when it returns.
  Now,
  // Left to one sync_directory call after many writes into one directory;
  // until then a crash may lose a rename, and the target keeps its previous
  // content.
  Later,
};

// Streams one file into place: create(), write() any number of times, commit().
// Dropping a writer without commit() removes its ".part" file and leaves the
// target untouched.
class AtomicWriter {
 public:
  // The folder of `path` is opened as given, links in it followed.
  [[nodiscard]] static Result<AtomicWriter> create(const std::filesystem::path& path,
                                                   FileMode mode = FileMode::Regular,
                                                   DirectorySync sync = DirectorySync::Now);
  // The file `name` (one plain name) in the open folder `dir`.
  [[nodiscard]] static Result<AtomicWriter> create(const DirHandle& dir, const std::string& name,
                                                   FileMode mode = FileMode::Regular,
                                                   DirectorySync sync = DirectorySync::Now);
  AtomicWriter(AtomicWriter&& other) noexcept;
  AtomicWriter& operator=(AtomicWriter&& other) noexcept;
  AtomicWriter(const AtomicWriter&) = delete;
  AtomicWriter& operator=(const AtomicWriter&) = delete;
  ~AtomicWriter();

  [[nodiscard]] Result<void> write(std::span<const std::uint8_t> bytes);
  // Asks the system to start writing the data out now, without waiting for
  // it, so a later flush finds most of it on disk. Only a hint: nothing
  // fails, and nothing is promised until a flush. Windows has no such hint.
  void start_writeback();
  // Flushes the data written so far to stable storage now, as commit would;
  // commit then flushes only what was written after it. Lets a batch of
  // files be flushed together before any of them is renamed.
  [[nodiscard]] Result<void> flush();
  // The open folder the target is renamed into.
  [[nodiscard]] const DirHandle& folder() const { return dir_; }
  // Flush (DataFlush::Before), rename over the target, flush the directory
  // (DirectorySync::Now, and only after a flushed write), close. With
  // IfExists::Fail an existing target is kept and the write given up.
  [[nodiscard]] Result<void> commit(IfExists if_exists = IfExists::Replace,
                                    DataFlush flush = DataFlush::Before);
  // Gives the write up: the ".part" file is closed and removed, the target
  // stays as it was. Dropping the writer does the same.
  void discard();

 private:
  AtomicWriter(DirHandle dir, std::string target, std::string part, NativeHandle file,
               DirectorySync sync);
  [[nodiscard]] bool open() const;
  DirHandle dir_;
  std::string target_;
  std::string part_;
  NativeHandle file_ = NO_HANDLE;
  DirectorySync sync_ = DirectorySync::Now;
  bool flushed_ = false;  // no write since the last flush
};

// Writes `bytes` to `path` through an AtomicWriter.
[[nodiscard]] Result<void> write_atomic(const std::filesystem::path& path,
                                        std::span<const std::uint8_t> bytes,
                                        FileMode mode = FileMode::Regular,
                                        DirectorySync sync = DirectorySync::Now,
                                        IfExists if_exists = IfExists::Replace);
// Writes `bytes` to the file `name` in the open folder `dir`.
[[nodiscard]] Result<void> write_atomic(const DirHandle& dir, const std::string& name,
                                        std::span<const std::uint8_t> bytes,
                                        FileMode mode = FileMode::Regular,
                                        DirectorySync sync = DirectorySync::Now,
                                        DataFlush flush = DataFlush::Before);

// Flushes a directory's entries (the renames into it) to stable storage: the
// one later call that DirectorySync::Later leaves to the caller. An empty path
// means the current directory. A failure is the operating system's error alone.
// On Windows, which has no such flush, it only checks that the folder opens.
[[nodiscard]] Result<void> sync_directory(const std::filesystem::path& directory);

// The temporary sibling a write goes through: the full name with ".part" appended.
[[nodiscard]] std::filesystem::path part_path(const std::filesystem::path& path);

// The same for one file name.
[[nodiscard]] std::string part_name(std::string_view name);

// True for a file name that part_path gives: a non-empty name followed by
// ".part". What an interrupted write leaves behind has such a name.
[[nodiscard]] bool is_part_name(std::string_view file_name);

}  // namespace quellan
