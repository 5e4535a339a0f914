/*
 * Opens, lists, renames and removes entries relative to an open folder descriptor on Linux. Folder
 * paths go through open_dir_fd, which tries one openat2 call and otherwise walks the names with
 * open_child; file opens and tree removals reach their parent folder that way and then act on a
 * single name. The helpers return a descriptor or a negated errno, which the members turn into a
 * Result. The threads share one piece of state, the flag that says whether openat2 is worth
 * trying.
 */
#include "files/dir_handle.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

#include "files/os_error.hpp"
#include "files/stat_status_posix.hpp"

namespace quellan {

namespace fs = std::filesystem;

namespace {

constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Non-blocking so that opening a FIFO cannot hang; it is refused right after.
constexpr int READ_FLAGS = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Cleared for good once the kernel (or a sandbox) turns openat2 down.
std::atomic<bool> openat2_usable{true};

// The names of `relative`, empty and "." components skipped; false when one
// is ".." or the path is absolute.
bool plain_names(const fs::path& relative, std::vector<std::string>& names) {
  // A refused path may leave the names before its ".." in the vector, so callers use it only after
  // true: "a/./b" gives a and b, "a/../b" gives false.
  if (relative.has_root_path()) return false;
  for (const fs::path& component : relative) {
    if (component.empty() || component == ".") continue;
    if (component == "..") return false;
    names.push_back(component.string());
  }
  return true;
}

// One openat2 call that follows no link and stays beneath `dir`; nothing
// when the kernel cannot do it, so the caller walks the names instead.
std::optional<int> open_beneath_at_once(int dir, const std::string& relative, int flags) {
  // Relaxed order is enough, since the flag guards no other data; a thread that reads it late just
  // makes one more refused call.
  if (!openat2_usable.load(std::memory_order_relaxed)) return std::nullopt;
  open_how how{};
  how.flags = static_cast<unsigned>(flags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how);
  if (fd >= 0) return static_cast<int>(fd);
  if (errno == ENOSYS || errno == EPERM || errno == E2BIG) {
    openat2_usable.store(false, std::memory_order_relaxed);
    return std::nullopt;
  }
  // These concern this call alone, so the flag stays set: a path too long as a whole can still be
  // walked name by name, and EAGAIN is a passing race.
  if (errno == ENAMETOOLONG || errno == EAGAIN) return std::nullopt;
  return -errno;
}

// The folder `name` in `dir` as a new descriptor, or -errno. A link there
// reads as ELOOP, as openat2 reports it, whichever the kernel checks first.
int open_child(int dir, const std::string& name, MissingDir missing) {
  int fd = ::openat(dir, name.c_str(), DIR_FLAGS);
  if (fd >= 0) return fd;
  // With O_DIRECTORY and O_NOFOLLOW together, a link and a plain file can give the same error, so
  // the entry itself is looked at to tell them apart.
  if (errno == ELOOP || errno == ENOTDIR) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
    if (!S_ISLNK(st.st_mode)) return -ENOTDIR;
    if (missing == MissingDir::Fail) return -ELOOP;
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return -errno;
  } else if (errno != ENOENT || missing == MissingDir::Fail) {
    return -errno;
  }
  // EEXIST means someone else made the entry first; the open below still refuses it if it is a
  // link or a file.
  if (::mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST) return -errno;
  fd = ::openat(dir, name.c_str(), DIR_FLAGS);
  return fd >= 0 ? fd : -errno;
}

// The folder `relative` beneath `dir` as a new descriptor, or -errno.
int open_dir_fd(int dir, const fs::path& relative, MissingDir missing) {
  std::vector<std::string> names;
  if (!plain_names(relative, names)) return -EINVAL;
  // An empty path or "." leaves no names, so the caller gets its own descriptor for the same
  // folder, to be closed separately.
  if (names.empty()) {
    const int fd = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    return fd >= 0 ? fd : -errno;
  }
  // openat2 opens folders but does not make missing ones, so Create always takes the walk.
  if (missing == MissingDir::Fail) {
    if (auto fd = open_beneath_at_once(dir, relative.string(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
      return *fd;
    }
  }
  int current = -1;
  for (const std::string& name : names) {
    const int next = open_child(current < 0 ? dir : current, name, missing);
    // The folder just left is closed even when the step failed; next already holds the negated
    // errno, so close cannot disturb it. The caller's dir is never closed, as current starts at
    // -1.
    if (current >= 0) ::close(current);
    if (next < 0) return next;
    current = next;
  }
  return current;
}

EngineError not_regular() { return EngineError::wrap("not a regular file"); }

// The regular file `name` in `dir`, opened for reading. It is looked at
// before it is opened, so a device is never opened at all, and again after,
// in case something else was swapped in between.
Result<FileReader> read_regular(int dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return os_error(errno);
  if (S_ISLNK(st.st_mode)) return os_error(ELOOP);
  if (!S_ISREG(st.st_mode)) return not_regular();
  const int fd = ::openat(dir, name.c_str(), READ_FLAGS);
  if (fd < 0) return os_error(errno);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return not_regular();
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return FileReader::adopt(fd);
}

}  // namespace

Result<DirHandle> DirHandle::open_root(const fs::path& path, MissingDir missing) {
  if (missing == MissingDir::Create) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return os_error(ec);
  }
  // O_NOFOLLOW is left out on purpose, unlike in DIR_FLAGS: links in the root's own path are
  // followed.
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  return DirHandle(fd);
}

Result<FileIdentity> DirHandle::identity() const {
  struct stat st {};
  if (::fstat(handle_, &st) != 0) return os_error(errno);
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

Result<DirHandle> DirHandle::open_dir(const fs::path& relative, MissingDir missing) const {
  const int fd = open_dir_fd(handle_, relative, missing);
  if (fd < 0) return os_error(-fd);
  return DirHandle(fd);
}

Result<FileReader> DirHandle::open_file(const fs::path& relative) const {
  // A path such as "a/" or "a/.." names no file, so it is refused before any folder is opened.
  if (!relative.has_filename() || relative.filename() == "." || relative.filename() == "..") {
    return os_error(EISDIR);
  }
  // For a bare name the parent path is empty, which opens this folder again; the parent closes on
  // return, while the file's descriptor stays valid.
  auto parent = open_dir(relative.parent_path());
  if (!parent) return std::move(parent).error();
  return read_regular(parent->native_handle(), relative.filename().string());
}

std::optional<EntryStatus> DirHandle::entry_status(const std::string& name) const {
  struct stat st {};
  if (::fstatat(handle_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return entry_status_of(st);
}

Result<std::vector<DirEntry>> DirHandle::list() const {
  // Opening "." anew gives the listing its own read position, so repeated calls each start at the
  // first entry, and closedir closes this descriptor rather than handle_.
  const int fd = ::openat(handle_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int saved = errno;
    ::close(fd);
    return os_error(saved);
  }
  std::vector<DirEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    const dirent* found = ::readdir(dir);
    if (found == nullptr) break;
    const std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    bool is_dir = found->d_type == DT_DIR;
    // Some file systems do not report a type, so the entry is looked up without following it, and
    // a link still counts as a file entry.
    if (found->d_type == DT_UNKNOWN) {
      const auto st = entry_status(name);
      is_dir = st && st->kind == EntryKind::Folder;
    }
    entries.push_back({name, is_dir});
  }
  // Taken before closedir, which may overwrite errno.
  const int saved = errno;
  ::closedir(dir);
  if (saved != 0) return os_error(saved);
  return entries;
}

Result<void> DirHandle::remove_entry(const std::string& name) const {
  if (::unlinkat(handle_, name.c_str(), 0) == 0 || errno == ENOENT) return {};
  // Linux answers EISDIR when a folder is unlinked as a file; the second try removes it as a
  // folder, and fails if it still has entries.
  if (errno != EISDIR) return os_error(errno);
  if (::unlinkat(handle_, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return {};
  return os_error(errno);
}

Result<void> DirHandle::remove_tree(const std::string& name) const {
  if (::unlinkat(handle_, name.c_str(), 0) == 0 || errno == ENOENT) return {};
  if (errno != EISDIR) return os_error(errno);
  // Opening refuses a link, so one swapped in since the unlink attempt fails here instead of being
  // walked.
  auto folder = open_dir(name);
  if (!folder) return std::move(folder).error();
  // The names are all read before the first removal, so deleting entries cannot disturb the
  // listing.
  auto entries = folder->list();
  if (!entries) return std::move(entries).error();
  for (const DirEntry& entry : *entries) {
    if (auto removed = folder->remove_tree(entry.name); !removed) return removed;
  }
  if (::unlinkat(handle_, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return {};
  return os_error(errno);
}

Result<void> DirHandle::rename(const std::string& from, const std::string& to) const {
  if (::renameat(handle_, from.c_str(), handle_, to.c_str()) != 0) return os_error(errno);
  return {};
}

Result<void> DirHandle::sync() const {
  if (::fsync(handle_) != 0) return os_error(errno);
  return {};
}

Result<void> remove_tree_below(const DirHandle& root, const fs::path& relative) {
  // A path that is empty or ends in a slash has no last name to remove.
  if (!relative.has_filename()) return os_error(EINVAL);
  const int parent = open_dir_fd(root.handle_, relative.parent_path(), MissingDir::Fail);
  // With the parent missing, the target is missing too, which counts as done.
  if (parent == -ENOENT) return {};
  if (parent < 0) return os_error(-parent);
  // The temporary DirHandle takes over the descriptor and closes it once the removal has finished,
  // whether or not it succeeded.
  return DirHandle(parent).remove_tree(relative.filename().string());
}

}  // namespace quellan
