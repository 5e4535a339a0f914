/*
 * Names the temporary sibling of a target and carries a whole buffer through an AtomicWriter. Both
 * write_atomic overloads create a writer and hand it to write_all, which writes and commits. An
 * open file_ marks a write still in progress: moving hands that state on, and destroying or
 * overwriting such a writer discards its ".part". Early error returns rely on this for their
 * cleanup.
 */
#include "files/write_atomic.hpp"

#include <utility>

#include "patch/src/path_text.hpp"

namespace quellan {

namespace {

constexpr std::string_view PART_SUFFIX = ".part";

}  // namespace

std::filesystem::path part_path(const std::filesystem::path& path) {
  std::filesystem::path part = path;
  // += appends to the last name without a separator, where /= would add a component: "a/b.txt"
  // becomes "a/b.txt.part", in the same folder as its target.
  part += PART_SUFFIX;
  return part;
}

std::string part_name(std::string_view name) {
  std::string part(name);
  part += PART_SUFFIX;
  return part;
}

bool is_part_name(std::string_view file_name) {
  // The size test rules out the bare suffix: ".part" has 5 characters and fails, "a.part" has 6
  // and passes.
  return file_name.size() > PART_SUFFIX.size() && file_name.ends_with(PART_SUFFIX);
}

AtomicWriter::AtomicWriter(DirHandle dir, std::string target, std::string part, NativeHandle file,
                           DirectorySync sync)
    : dir_(std::move(dir)), target_(std::move(target)), part_(std::move(part)), file_(file), sync_(sync) {}

AtomicWriter::AtomicWriter(AtomicWriter&& other) noexcept
    : dir_(std::move(other.dir_)),
      target_(std::move(other.target_)),
      part_(std::move(other.part_)),
      file_(std::exchange(other.file_, NO_HANDLE)),
      sync_(other.sync_),
      flushed_(other.flushed_) {}

AtomicWriter& AtomicWriter::operator=(AtomicWriter&& other) noexcept {
  if (this != &other) {
    // Done before the members are replaced, while they still describe this writer's own unfinished
    // file.
    if (open()) discard();
    dir_ = std::move(other.dir_);
    target_ = std::move(other.target_);
    part_ = std::move(other.part_);
    file_ = std::exchange(other.file_, NO_HANDLE);
    sync_ = other.sync_;
    flushed_ = other.flushed_;
  }
  return *this;
}

// A writer given up on, by a failure or by its owner, leaves no ".part"
// behind: a failed write on a full disk must not keep the space it took.
AtomicWriter::~AtomicWriter() {
  if (open()) discard();
}

bool AtomicWriter::open() const { return file_ != NO_HANDLE; }

Result<AtomicWriter> AtomicWriter::create(const std::filesystem::path& path, FileMode mode,
                                          DirectorySync sync) {
  auto dir = DirHandle::open_root(path.parent_path());
  if (!dir) return std::move(dir).error();
  return create(*dir, path_text(path.filename()), mode, sync);
}

namespace {

// Takes the writer by value, so it is destroyed when the call ends. A failed write therefore
// returns at once, and the destructor removes the ".part". A failed create arrives here as an
// error and is passed on.
Result<void> write_all(Result<AtomicWriter> writer, std::span<const std::uint8_t> bytes,
                       IfExists if_exists = IfExists::Replace, DataFlush flush = DataFlush::Before) {
  if (!writer) return std::move(writer).error();
  if (auto written = writer->write(bytes); !written) return written;
  return writer->commit(if_exists, flush);
}

}  // namespace

Result<void> write_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                          FileMode mode, DirectorySync sync, IfExists if_exists) {
  // No DataFlush is passed, so this overload flushes before the rename; the one taking an open
  // folder lets the caller choose, but replaces an existing target.
  return write_all(AtomicWriter::create(path, mode, sync), bytes, if_exists);
}

Result<void> write_atomic(const DirHandle& dir, const std::string& name,
                          std::span<const std::uint8_t> bytes, FileMode mode, DirectorySync sync,
                          DataFlush flush) {
  return write_all(AtomicWriter::create(dir, name, mode, sync), bytes, IfExists::Replace, flush);
}

}  // namespace quellan
