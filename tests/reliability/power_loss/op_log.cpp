/*
 * Turns the recorder's binary log into operations in one forward pass. Each step copies a header,
 * checks its sizes, kind and per-process sequence number, then cuts paths and data out of the body
 * behind it. The data stays in the log's own buffer, so the operations are usable only while that
 * buffer lives. Any record that fails a check throws and ends the read.
 */
#include "op_log.hpp"

#include "tree_io.hpp"

#include <cstring>
#include <map>
#include <stdexcept>

namespace quellan::power_loss {

namespace {

// Walks the names between slashes. "a/b" passes; "/a", "a//b" and "a/" each yield an empty name
// and are refused.
bool plain_form(const std::string& path) {
  if (path.empty()) return true;  // the recorded directory itself
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string name = path.substr(start, slash == std::string::npos ? slash : slash - start);
    if (name.empty() || name == "." || name == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

bool known_kind(OpKind kind) {
  const auto value = static_cast<std::uint8_t>(kind);
  return value >= static_cast<std::uint8_t>(OpKind::Create) &&
         value <= static_cast<std::uint8_t>(OpKind::Foreign);
}

}  // namespace

// The slash test keeps siblings apart: "ab" is not below "a", "a/b" is.
bool is_below(const std::string& path, const std::string& dir) {
  if (dir.empty()) return true;
  return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                         path[dir.size()] == '/');
}

OpLog read_op_log(const std::filesystem::path& path) {
  OpLog log;
  log.bytes = read_whole_file(path);
  std::map<std::uint32_t, std::uint64_t> next_sequence;  // by process
  std::size_t at = 0;
  const std::size_t end = log.bytes.size();
  while (at < end) {
    RecordHeader header{};
    if (end - at < sizeof header) throw std::runtime_error("the log ends inside a record");
    // Copied out because a record can start at any byte offset, aligned or not.
    std::memcpy(&header, log.bytes.data() + at, sizeof header);
    at += sizeof header;
    const std::uint64_t body = header.path_size + header.path2_size + header.data_size;
    // Bounding each size by the log's length first keeps a huge size from wrapping the sum and
    // slipping past the last test.
    if (header.path_size > end || header.path2_size > end || header.data_size > end ||
        body > end - at) {
      throw std::runtime_error("the log ends inside a record");
    }
    if (!known_kind(header.kind)) throw std::runtime_error("a record of unknown kind");
    // A process seen for the first time starts at 0.
    auto& expected = next_sequence[header.pid];
    if (header.sequence != expected) {
      throw std::runtime_error("records of process " + std::to_string(header.pid) + " are missing");
    }
    ++expected;
    Op op;
    op.kind = header.kind;
    const char* text = reinterpret_cast<const char*>(log.bytes.data() + at);
    op.path.assign(text, header.path_size);
    op.path2.assign(text + header.path_size, header.path2_size);
    op.offset = header.offset;
    op.argument = header.argument;
    op.pid = header.pid;
    op.data = std::span<const std::uint8_t>(log.bytes.data() + at + header.path_size + header.path2_size,
                                            header.data_size);
    if (!plain_form(op.path) || !plain_form(op.path2))
      throw std::runtime_error("a record names a path that is not in plain form: " + op.path);
    log.ops.push_back(std::move(op));
    at += body;
  }
  return log;
}

}  // namespace quellan::power_loss
