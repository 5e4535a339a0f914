/*
 * Flattens the map from tree_state into a list of paths, with directories marked by a slash.
 */
#include "tree_state.hpp"

#include <algorithm>

namespace quellan::testing {

namespace fs = std::filesystem;

std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> paths;
  for (const auto& [path, state] : tree_state(root)) paths.push_back(state.directory ? path + "/" : path);
  // The added slash can change the map's order: "a" sorts before "a.txt", but "a/" sorts after it.
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace quellan::testing
