// The record format of the file-system recorder (fs_recorder_shim.cpp) and
// its reader (op_log.cpp). A log is a sequence of records, each one header,
// then its path, its second path and its data, appended by one write on a
// file opened with O_APPEND, so records of several processes (a launcher and
// the one it restarts) never mix. The log's order is the order the
// operations took effect in: the recorder performs each operation and
// appends its record under one lock.
//
// Paths are relative to the recorded directory ("" is that directory), in
// plain form: no empty, "." or ".." names.
#pragma once

#include <cstdint>

namespace quellan::power_loss {

enum class OpKind : std::uint8_t {
  Create = 1,     // path: a new regular file; mode
  MakeDir = 2,    // path: a new directory; mode
  Write = 3,      // path: data written at offset
  Truncate = 4,   // path: cut or extended to offset bytes
  FlushFile = 5,  // path: fsync or fdatasync of a regular file
  FlushDir = 6,   // path: fsync of a directory
  Rename = 7,     // path to path2; flags (renameat2's)
  Unlink = 8,     // path: a name of a file removed
  RemoveDir = 9,  // path: an empty directory removed
  ChangeMode = 10,  // path; mode
  // An entry came from outside the recorded directory (a rename into it):
  // its content is unknown, so no crash state can be built past it.
  Foreign = 11,
};

struct RecordHeader {
  OpKind kind;
  std::uint8_t reserved[3];
  std::uint32_t pid;
  std::uint64_t sequence;  // per process, from 0: a gap means a lost record
  std::int64_t offset;     // Write: where; Truncate: the new length
  std::uint64_t argument;  // Create, MakeDir, ChangeMode: mode; Rename: flags
  std::uint64_t path_size;
  std::uint64_t path2_size;
  std::uint64_t data_size;
};

inline constexpr std::uint64_t RENAME_NOREPLACE_FLAG = 1;
inline constexpr std::uint64_t RENAME_EXCHANGE_FLAG = 2;

}  // namespace quellan::power_loss
