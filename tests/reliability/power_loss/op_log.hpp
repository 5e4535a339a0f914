// The log the file-system recorder writes (see op_log_format.hpp), read back
// as a list of operations. A log that is cut short, names a path that is not
// in plain form or has lost a record is a broken recording, not a state to
// model: read_op_log throws std::runtime_error for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "op_log_format.hpp"

namespace quellan::power_loss {

struct Op {
  OpKind kind{};
  std::string path;   // relative to the recorded directory
  std::string path2;  // Rename: the new name
  std::int64_t offset = 0;
  std::uint64_t argument = 0;
  std::span<const std::uint8_t> data;  // Write: the bytes, inside the OpLog
  std::uint32_t pid = 0;               // the process that made it
};

struct OpLog {
  std::vector<std::uint8_t> bytes;  // the whole log; Op::data points into it
  std::vector<Op> ops;              // in the order they took effect
};

[[nodiscard]] OpLog read_op_log(const std::filesystem::path& path);

// Whether `path` is `dir` or lies below it (both relative, plain form).
[[nodiscard]] bool is_below(const std::string& path, const std::string& dir);

}  // namespace quellan::power_loss
