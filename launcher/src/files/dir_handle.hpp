// An open folder, and what is done below it without ever following a link.
//
// The root of a tree is opened once, by its path, following whatever links
// that path holds (they are the owner's choice). Everything below it is
// reached relative to that open folder, one plain name at a time and never
// through a link, so a link swapped into the tree while it is in use cannot
// redirect a read, a write or a removal outside it. Where the kernel offers
// openat2, a relative path is resolved in one call that refuses links and
// anything outside the folder; elsewhere it is walked name by name.
//
// On Windows the same holds for every reparse point (a symbolic link or a
// junction): each name is opened relative to its folder's handle without
// following one, and whatever turns out to be one is refused.
//
// Errors are the operating system's; a link where a folder or file is
// expected reads as "Too many levels of symbolic links (os error 40)" on
// Linux and "The file cannot be accessed by the system (os error 1920)" on
// Windows.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/entry_status.hpp"
#include "files/file_reader.hpp"
#include "files/native_handle.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// What open_dir does with a folder that is not there as a folder.
enum class MissingDir {
  Fail,
  // Create it. A link in its place is removed as an entry (its target is
  // left alone) and replaced by a real folder; a file in its place fails.
  Create,
};

struct DirEntry {
  std::string name;
  bool is_dir;  // a real folder; a link to one counts as a file entry
};

class DirHandle {
 public:
  // The folder at `path`, links in it followed, created with its missing
  // parents when `missing` says so.
  [[nodiscard]] static Result<DirHandle> open_root(const std::filesystem::path& path,
                                                   MissingDir missing = MissingDir::Fail);

  DirHandle(DirHandle&& other) noexcept;
  DirHandle& operator=(DirHandle&& other) noexcept;
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  ~DirHandle();

  // The system's handle on the folder, still owned by this object.
  [[nodiscard]] NativeHandle native_handle() const { return handle_; }
  // Which folder this is: equal for two handles on one folder.
  [[nodiscard]] Result<FileIdentity> identity() const;
  // A second handle on the same folder, owned by the caller.
  [[nodiscard]] Result<DirHandle> duplicate() const;

  // The folder at `relative` beneath this one (an empty path or "." is this
  // folder itself); no link is followed and no ".." leaves it.
  [[nodiscard]] Result<DirHandle> open_dir(const std::filesystem::path& relative,
                                           MissingDir missing = MissingDir::Fail) const;

  // The regular file at `relative`, opened for reading without following a
  // link. A FIFO, device or socket fails with "not a regular file" without
  // being read from (opening one never blocks).
  [[nodiscard]] Result<FileReader> open_file(const std::filesystem::path& relative) const;

  // What the entry `name` itself is (a link is not followed); nothing when
  // there is no such entry or it cannot be looked at.
  [[nodiscard]] std::optional<EntryStatus> entry_status(const std::string& name) const;

  [[nodiscard]] Result<std::vector<DirEntry>> list() const;

  // Removes the file, link or empty folder `name`; its absence is fine.
  [[nodiscard]] Result<void> remove_entry(const std::string& name) const;
  // Removes `name` with everything below it; a link anywhere is removed as
  // an entry and never followed. Its absence is fine.
  [[nodiscard]] Result<void> remove_tree(const std::string& name) const;
  // Renames the entry `from` over `to`, both in this folder.
  [[nodiscard]] Result<void> rename(const std::string& from, const std::string& to) const;
  // Flushes the folder's entries (renames into it) to stable storage. Windows
  // has no such flush (NTFS journals its entries itself): there it does
  // nothing.
  [[nodiscard]] Result<void> sync() const;

 private:
  friend Result<void> remove_tree_below(const DirHandle& root, const std::filesystem::path& relative);
  explicit DirHandle(NativeHandle handle) : handle_(handle) {}
  NativeHandle handle_ = NO_HANDLE;
};

// Removes `relative` below `root` with everything in it; no link below the
// root is followed. A missing path is fine.
[[nodiscard]] Result<void> remove_tree_below(const DirHandle& root,
                                             const std::filesystem::path& relative);

}  // namespace quellan
