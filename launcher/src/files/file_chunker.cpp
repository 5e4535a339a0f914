#include "files/file_chunker.hpp"

#include <cstring>
#include <utility>

#include "patch/src/chunk/fastcdc.hpp"

namespace quellan {

namespace {
// A cut is settled once a whole maximum-size chunk lies ahead of it (or the
// file ends there): the rule looks at no byte past that. Twice that keeps
// reads large.
constexpr std::size_t BUFFER_SIZE = 2 * MAX_CHUNK_SIZE;
// Most files of a game are small: the buffer starts at this size and grows to
// BUFFER_SIZE only when a file fills it.
constexpr std::size_t FIRST_BUFFER_SIZE = 64 * 1024;
}  // namespace

FileChunker::FileChunker(FileReader reader)
    : reader_(std::move(reader)),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(FIRST_BUFFER_SIZE)),
      capacity_(FIRST_BUFFER_SIZE) {}

Result<FileChunker> FileChunker::open(const std::filesystem::path& path) {
  auto reader = FileReader::open(path);
  if (!reader) return std::move(reader).error();
  return FileChunker(std::move(reader).value());
}

Result<void> FileChunker::refill() {
  if (start_ == 0 && end_ == capacity_) {
    auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(BUFFER_SIZE);
    std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    capacity_ = BUFFER_SIZE;
  } else {
    std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  auto n = reader_.read(std::span(buffer_.get() + end_, capacity_ - end_));
  if (!n) return std::move(n).error();
  end_ += *n;
  bytes_read_ += *n;
  at_eof_ = end_ < capacity_;
  return {};
}

Result<std::span<const std::uint8_t>> FileChunker::next() {
  while (!at_eof_ && end_ - start_ < MAX_CHUNK_SIZE) {
    if (auto filled = refill(); !filled) return std::move(filled).error();
  }
  const std::span<const std::uint8_t> ahead(buffer_.get() + start_, end_ - start_);
  if (ahead.empty()) return ahead;
  const auto cuts = split_chunks(ahead);
  const std::size_t length = static_cast<std::size_t>((*cuts.begin()).length);
  start_ += length;
  return ahead.first(length);
}

}  // namespace quellan
