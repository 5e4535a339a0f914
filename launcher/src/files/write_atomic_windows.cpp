#include "files/write_atomic.hpp"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "files/nt_files_windows.hpp"
#include "files/os_error.hpp"
#include "files/part_entry_windows.hpp"

namespace quellan {

namespace {

// Write, rename (DELETE) and remove on a failure (DELETE).
constexpr ACCESS_MASK PART_ACCESS = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES |
                                    FILE_WRITE_ATTRIBUTES | DELETE;

}  // namespace

// Windows has no flush of a folder's entries: the folder is only opened, so
// that a missing one fails as it does elsewhere.
Result<void> sync_directory(const std::filesystem::path& directory) {
  auto opened = DirHandle::open_root(directory);
  if (!opened) return std::move(opened).error();
  return {};
}

Result<AtomicWriter> AtomicWriter::create(const DirHandle& dir, const std::string& name, FileMode mode,
                                          DirectorySync sync) {
  // No file name at all: the path names a folder, never a file to write.
  if (name.empty()) return os_error(ERROR_DIRECTORY);
  auto own_dir = dir.duplicate();
  if (!own_dir) return std::move(own_dir).error();
  std::string part = part_name(name);
  auto file = create_part(dir, nt::wide(part), mode, PART_ACCESS);
  if (!file) return std::move(file).error();
  return AtomicWriter(std::move(own_dir).value(), name, std::move(part), *file, sync);
}

Result<void> AtomicWriter::write(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) flushed_ = false;
  while (!bytes.empty()) {
    const DWORD want = static_cast<DWORD>(
        std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max() / 2));
    DWORD written = 0;
    if (!::WriteFile(file_, bytes.data(), want, &written, nullptr)) {
      return os_error(static_cast<int>(::GetLastError()));
    }
    bytes = bytes.subspan(written);
  }
  return {};
}

// Windows has no hint to start writing back: the flush does it all.
void AtomicWriter::start_writeback() {}

Result<void> AtomicWriter::flush() {
  if (flushed_) return {};
  if (!::FlushFileBuffers(file_)) return os_error(static_cast<int>(::GetLastError()));
  flushed_ = true;
  return {};
}

Result<void> AtomicWriter::commit(IfExists if_exists, DataFlush data) {
  if (data == DataFlush::Before) {
    if (auto flushed = flush(); !flushed) return flushed;
  }
  // The open ".part" itself is renamed, by its handle, to the target name
  // in the folder's handle (FileRenameInformation with RootDirectory, which
  // Wine honours too, so no full-path MoveFileExW is needed): whatever has
  // been put at either name meanwhile, the file written is the file placed,
  // and only an entry of that one folder is replaced. A rename
  // within one volume is a metadata change that NTFS journals; write-through
  // matters only to a copy between volumes, which this never is.
  const bool replace = if_exists == IfExists::Replace;
  if (const DWORD error = nt::rename_to(file_, dir_.native_handle(), nt::wide(target_), replace); error != 0) {
    if (!replace) discard();
    return os_error(static_cast<int>(error));
  }
  // The data was flushed above, or is never relied on, so a failing close
  // loses nothing.
  close_handle(std::exchange(file_, NO_HANDLE));
  if (sync_ == DirectorySync::Later || data == DataFlush::None) return {};
  return dir_.sync();
}

void AtomicWriter::discard() {
  if (file_ == NO_HANDLE) return;
  // The ".part" goes by its handle: no name is looked up again.
  const DWORD error = nt::delete_on_close(file_);
  close_handle(std::exchange(file_, NO_HANDLE));
  if (error != 0) static_cast<void>(dir_.remove_entry(part_));
}

}  // namespace quellan
