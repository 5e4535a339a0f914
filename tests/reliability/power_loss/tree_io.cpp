/*
 * Moves trees between memory and disk. Reading walks the folder and takes each entry's type,
 * permission bits and content; writing relies on the map's order to create a folder before its
 * contents, then goes backwards to set folder modes. The log reader uses the whole-file read too.
 */
#include "tree_io.hpp"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace quellan::power_loss {

namespace fs = std::filesystem;

Bytes read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // The file was opened at its end, so the position is its size; an empty file gives an empty
  // vector.
  Bytes bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

Tree read_tree(const fs::path& dir) {
  Tree tree;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string path = it->path().lexically_relative(dir).generic_string();
    struct stat st {};
    // lstat does not follow links, so a symbolic link is refused below instead of being read as
    // its target.
    if (::lstat(it->path().c_str(), &st) != 0) throw std::runtime_error("cannot look at " + path);
    Node node{S_ISDIR(st.st_mode), static_cast<std::uint32_t>(st.st_mode & 07777), {}};
    if (!node.dir) {
      if (!S_ISREG(st.st_mode)) throw std::runtime_error(path + " is neither a folder nor a file");
      node.content = read_whole_file(it->path());
    }
    tree[path] = std::move(node);
  }
  // A failed listing ends the loop, so without this check a partial tree would pass for the whole
  // snapshot.
  if (ec) throw std::runtime_error("cannot list " + dir.string() + ": " + ec.message());
  return tree;
}

void write_tree(const Tree& tree, const fs::path& dir) {
  if (!fs::create_directory(dir)) throw std::runtime_error(dir.string() + " exists already");
  // Parents sort before what lies in them; their modes are set last, so a
  // folder without write permission can still be filled.
  for (const auto& [path, node] : tree) {
    const fs::path target = dir / path;
    if (node.dir) {
      fs::create_directory(target);
      continue;
    }
    std::ofstream out(target, std::ios::binary);
    out.write(reinterpret_cast<const char*>(node.content.data()),
              static_cast<std::streamsize>(node.content.size()));
    // Flushing brings out errors still hidden by buffering.
    if (!out.flush()) throw std::runtime_error("cannot write " + target.string());
    out.close();
    if (::chmod(target.c_str(), node.mode) != 0) throw std::runtime_error("cannot set the mode of " + path);
  }
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    // The owner always keeps full access: a folder recorded as 0555 is written as 0755.
    if (it->second.dir && ::chmod((dir / it->first).c_str(), it->second.mode | 0700) != 0)
      throw std::runtime_error("cannot set the mode of " + it->first);
  }
}

}  // namespace quellan::power_loss
