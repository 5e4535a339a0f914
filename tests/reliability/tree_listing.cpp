/*
 * Turns a directory tree into a map from relative path to a short text of its kind, and compares
 * two such maps. Listings taken before and after a run show what it added or changed outside the
 * paths it was allowed to touch. The comparison walks the later listing, so entries that vanished
 * are not reported.
 */
#include "tree_listing.hpp"

#include <system_error>

namespace quellan::testing {

namespace fs = std::filesystem;

TreeListing list_tree(const fs::path& root) {
  TreeListing listing;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string relative = it->path().lexically_relative(root).generic_string();
    // symlink_status does not follow a link, so a link to a directory is not listed as a
    // directory.
    const fs::file_status status = it->symlink_status(ec);
    if (fs::is_symlink(status)) {
      listing[relative] = "link";
    } else if (fs::is_directory(status)) {
      listing[relative] = "dir";
    } else {
      listing[relative] = "file " + std::to_string(it->file_size(ec));
    }
  }
  return listing;
}

std::vector<std::string> changed_outside(const TreeListing& before, const TreeListing& after,
                                         const std::vector<std::string>& allowed) {
  std::vector<std::string> changed;
  for (const auto& [path, kind] : after) {
    bool inside_allowed = false;
    for (const std::string& prefix : allowed) {
      // The added slash keeps an allowed "a" from covering "ab", while "a/b" is covered.
      if (path == prefix || path.starts_with(prefix + "/")) inside_allowed = true;
    }
    if (inside_allowed) continue;
    const auto old = before.find(path);
    if (old == before.end() || old->second != kind) changed.push_back(path + " (" + kind + ")");
  }
  return changed;
}

}  // namespace quellan::testing
