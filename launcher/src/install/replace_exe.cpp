/*
 * Makes and recognises the names of set-aside executables, removes such files, and copies a new
 * executable into place. set_aside_name and is_set_aside_name share the mark and the digit count,
 * so remove_set_aside matches exactly the names that can have been made for this executable.
 */
#include "install/replace_exe.hpp"

#include <array>

#include "files/dir_handle.hpp"
#include "files/write_atomic.hpp"

namespace quellan {
namespace {

constexpr std::string_view SET_ASIDE_MARK = ".old-";
constexpr std::size_t TAG_DIGITS = 16;

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The file name as UTF-8, as DirHandle lists names (on Windows, string()
// would be the ANSI code page).
std::string utf8_file_name(const std::filesystem::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

std::string set_aside_name(std::string_view exe_name, std::uint64_t tag) {
  constexpr std::array<char, 16> DIGITS = {'0', '1', '2', '3', '4', '5', '6', '7',
                                           '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::string name(exe_name);
  name += SET_ASIDE_MARK;
  for (std::size_t i = 0; i < TAG_DIGITS; ++i) {
    // Highest digit first, zeros kept: i = 0 shifts by 60 bits and i = 15 by none, so tag 0x2a
    // gives fourteen zeros and then "2a".
    name += DIGITS[(tag >> (4 * (TAG_DIGITS - 1 - i))) & 0xf];
  }
  return name;
}

bool is_set_aside_name(std::string_view exe_name, std::string_view name) {
  // The exact length comes first, which keeps the substr calls below in range: for "app.exe" it is
  // 7 + 5 + 16 = 28 characters.
  if (exe_name.empty() || name.size() != exe_name.size() + SET_ASIDE_MARK.size() + TAG_DIGITS) {
    return false;
  }
  if (!name.starts_with(exe_name) || name.substr(exe_name.size(), SET_ASIDE_MARK.size()) != SET_ASIDE_MARK) {
    return false;
  }
  for (const char c : name.substr(exe_name.size() + SET_ASIDE_MARK.size())) {
    if (!is_lower_hex(c)) return false;
  }
  return true;
}

std::string write_probe_name(std::uint64_t process_id, std::uint64_t count) {
  return ".quellan-write-probe-" + std::to_string(process_id) + "-" + std::to_string(count);
}

void remove_set_aside(const std::filesystem::path& running_exe) {
  // A bare file name gives no folder to look in, so nothing is removed.
  if (!running_exe.has_parent_path()) return;
  const std::string exe_name = utf8_file_name(running_exe);
  auto folder = DirHandle::open_root(running_exe.parent_path());
  if (!folder) return;
  auto entries = folder->list();
  if (!entries) return;
  for (const DirEntry& entry : *entries) {
    if (entry.is_dir || !is_set_aside_name(exe_name, entry.name)) continue;
    // Still mapped by an old launcher that has not ended yet: next time.
    (void)folder->remove_entry(entry.name);
  }
}

Result<void> write_executable_at(FileReader& new_file, const std::filesystem::path& running_exe) {
  constexpr std::size_t COPY_BLOCK = 1u << 20;
  auto writer = AtomicWriter::create(running_exe, FileMode::Executable);
  if (!writer) return std::move(writer).error();
  auto copied = read_blocks(new_file, COPY_BLOCK, [&](std::span<const std::uint8_t> block) {
    return writer->write(block);
  });
  // A failed read or write returns before commit, the step that puts the file at its path, so a
  // partly copied executable never lands there.
  if (!copied) return copied;
  return writer->commit();
}

}  // namespace quellan
