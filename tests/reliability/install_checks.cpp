/*
 * Compares a directory on disk with SiteFiles maps held in memory and turns each mismatch into a
 * sentence, so an empty vector means the check passed. SyntheticSite supplies those maps:
 * publishing a release writes it where the site's server reads and hands back the files that went
 * in. To see what one run downloaded, take request_count before it and pass that number to
 * chunks_requested_since afterwards.
 */
#include "install_checks.hpp"

#include <algorithm>
#include <map>
#include <system_error>

#include "patch/src/chunk/chunk_id.hpp"
#include "synthetic_game.hpp"

namespace quellan::testing {

namespace fs = std::filesystem;

namespace {

// Keys are relative to `dir` with forward slashes, so they can be looked up directly among
// SiteFiles paths. A directory that cannot be opened gives an empty map, and not_exactly then
// reports each listed file as missing.
std::map<std::string, Bytes> files_below(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory())
      files[it->path().lexically_relative(dir).generic_string()] = read_file(it->path());
  }
  return files;
}

}  // namespace

std::vector<std::string> not_old_or_new(const fs::path& game, const SiteFiles& before,
                                        const SiteFiles& after) {
  std::vector<std::string> problems;
  std::set<std::string> paths;
  for (const auto& [path, file] : before) paths.insert(path);
  for (const auto& [path, file] : after) paths.insert(path);
  for (const std::string& path : paths) {
    const auto old_file = before.find(path);
    const auto new_file = after.find(path);
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present here and not as
    // missing.
    if (!fs::exists(fs::symlink_status(game / path, ec))) {
      // A path known to only one release may be absent: a file that only `after` has may not have
      // arrived yet, and one that only `before` has may already be gone.
      if (old_file != before.end() && new_file != after.end())
        problems.push_back(path + " is missing");
      continue;
    }
    const Bytes content = read_file(game / path);
    const bool is_old = old_file != before.end() && content == old_file->second.content;
    const bool is_new = new_file != after.end() && content == new_file->second.content;
    if (!fs::is_regular_file(game / path) || !(is_old || is_new)) {
      problems.push_back(path + " holds neither its old nor its new content");
    }
  }
  return problems;
}

std::vector<std::string> not_exactly(const fs::path& game, const SiteFiles& files) {
  std::vector<std::string> problems;
  const auto present = files_below(game);
  for (const auto& [path, file] : files) {
    const auto found = present.find(path);
    if (found == present.end()) {
      problems.push_back(path + " is missing");
    } else if (found->second != file.content) {
      problems.push_back(path + " has other content");
    }
  }
  for (const auto& [path, content] : present) {
    if (!files.contains(path)) problems.push_back("unlisted " + path);
  }
  return problems;
}

std::set<std::string> chunks_in_parts(const fs::path& game, const SiteFiles& files, const std::string& executable) {
  std::set<std::string> found;
  for (const FileEntry& entry : make_manifest(files, executable).game) {
    std::error_code ec;
    const fs::path part = game / (entry.path + ".part");
    if (!fs::is_regular_file(fs::symlink_status(part, ec))) continue;
    const Bytes bytes = read_file(part);
    const Bytes& content = files.at(entry.path).content;
    std::uint64_t offset = 0;
    for (const ChunkRef& chunk : entry.chunks) {
      const auto at = static_cast<std::ptrdiff_t>(offset);
      const auto end = at + static_cast<std::ptrdiff_t>(chunk.size);
      // A part that was cut short can end inside a chunk. With two chunks of 4 bytes and a part of
      // 6, the first is compared (6 >= 4) and the second is skipped (6 < 8), which also keeps
      // std::equal inside the buffer.
      if (bytes.size() >= offset + chunk.size &&
          std::equal(content.begin() + at, content.begin() + end, bytes.begin() + at)) {
        found.insert(chunk.hash);
      }
      offset += chunk.size;
    }
  }
  return found;
}

SyntheticSite::SyntheticSite(std::uint64_t seed) : seed_(seed) {
  // root_ is declared before server_, so the directory exists when the server is pointed at it,
  // and the server is destroyed first.
  server_.serve_directory(root_ / "site");
}

SiteFiles SyntheticSite::publish(int release) {
  SiteFiles files = synthetic_release(seed_, release);
  // The qualifier is needed: inside this member, plain `publish` would find the member itself.
  testing::publish(root_ / "site", files, SYNTHETIC_EXECUTABLE);
  return files;
}

InstallDirs SyntheticSite::dirs() const {
  return install_dirs(Site::from_text(url()), xdg_data_home() / "quellan").value();
}

std::vector<std::string> SyntheticSite::chunks_requested_since(std::size_t count) const {
  const auto requests = server_.requests();
  std::vector<std::string> ids;
  const std::string prefix = "/download/chunks/";
  // `count` is an index into the request log, so a count at or beyond its end gives an empty list.
  // A chunk requested twice is listed twice.
  for (std::size_t i = count; i < requests.size(); ++i) {
    if (requests[i].path.starts_with(prefix)) ids.push_back(requests[i].path.substr(prefix.size()));
  }
  return ids;
}

}  // namespace quellan::testing
