#include "files/file_chunker.hpp"

#include <cstring>
#include <utility>

#include "patch/src/chunk/fastcdc.hpp"

namespace quellan {

FileChunker::FileChunker(FileReader reader)
    : reader_(std::move(reader)), buffer_(2 * MAX_CHUNK_SIZE) {}

Result<FileChunker> FileChunker::open(const std::filesystem::path& path) {
  auto reader = FileReader::open(path);
  if (!reader) return std::move(reader).error();
  return FileChunker(std::move(reader).value());
}

Result<void> FileChunker::refill() {
  std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
  end_ -= start_;
  start_ = 0;
  auto n = reader_.read(std::span(buffer_).subspan(end_));
  if (!n) return std::move(n).error();
  end_ += *n;
  at_eof_ = end_ < buffer_.size();
  return {};
}

Result<std::span<const std::uint8_t>> FileChunker::next() {
  // A cut is settled once a whole maximum-size chunk lies ahead of it (or the
  // file ends there): the rule looks at no byte past that.
  if (!at_eof_ && end_ - start_ < MAX_CHUNK_SIZE) {
    if (auto filled = refill(); !filled) return std::move(filled).error();
  }
  const std::span<const std::uint8_t> ahead(buffer_.data() + start_, end_ - start_);
  if (ahead.empty()) return ahead;
  const auto cuts = split_chunks(ahead);
  const std::size_t length = static_cast<std::size_t>((*cuts.begin()).length);
  start_ += length;
  return ahead.first(length);
}

}  // namespace quellan
