#include "game_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "files/os_error.hpp"
#include "patch/src/utf8.hpp"

namespace quellan::site {

namespace {

namespace fs = std::filesystem;

EngineError cannot_list(const fs::path& path, const std::error_code& code) {
  return os_error(code).with_context("cannot list " + path.string());
}

// Adds the entry at `path` (already known not to be a directory) to `files`.
Result<void> add_file(const fs::path& root, const fs::path& path, std::vector<GameFile>& files) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return os_error(errno).with_context("cannot read " + path.string());
  }
  if (S_ISLNK(info.st_mode)) {
    return EngineError::message("{} is a symbolic link; publish takes regular files only",
                                {path.string()});
  }
  if (!S_ISREG(info.st_mode)) {
    return EngineError::message("{} is not a regular file", {path.string()});
  }
  // On this system a path is its bytes, so the generic form is the
  // manifest text exactly as the directory holds it.
  std::string relative = path.lexically_relative(root).generic_string();
  if (!is_valid_utf8(relative)) {
    return EngineError::message("{}: the file name is not valid UTF-8", {path.string()});
  }
  files.push_back({std::move(relative), path, static_cast<std::uint64_t>(info.st_size),
                   (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0});
  return {};
}

}  // namespace

Result<std::vector<GameFile>> list_game_files(const fs::path& given_root) {
  // "game/" and "game/./" list as "game", so that relative paths come out clean.
  fs::path root = given_root.lexically_normal();
  if (!root.has_filename() && root != root.root_path()) root = root.parent_path();
  std::error_code code;
  if (!fs::is_directory(root, code)) {
    return EngineError::message("{} is not a directory", {given_root.string()});
  }

  std::vector<GameFile> files;
  // Links to directories are not followed: they show up as links and are
  // refused like links to files.
  fs::recursive_directory_iterator it(root, fs::directory_options::none, code);
  if (code) return cannot_list(root, code);
  while (it != fs::recursive_directory_iterator()) {
    const fs::path path = it->path();
    const fs::file_status status = it->symlink_status(code);
    if (code) return cannot_list(path.parent_path(), code);
    const bool directory = fs::is_directory(status);
    if (!directory) {
      if (Result<void> added = add_file(root, path, files); !added) return std::move(added).error();
    }
    // Moving on enters `path` when it is a directory; a failure then is
    // about that directory, otherwise about the one being listed.
    it.increment(code);
    if (code) return cannot_list(directory ? path : path.parent_path(), code);
  }

  std::sort(files.begin(), files.end(), [](const GameFile& a, const GameFile& b) {
    return a.manifest_path < b.manifest_path;
  });
  return files;
}

}  // namespace quellan::site
