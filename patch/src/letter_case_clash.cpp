#include "patch/src/letter_case_clash.hpp"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "patch/src/letter_case.hpp"

namespace quellan {
namespace {

// The names of `path` as the disk walks them, into `names`: empty and "."
// components skipped.
void split_names(std::string_view path, PathRules rules, std::vector<std::string_view>& names) {
  names.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !is_path_separator(path[i], rules)) continue;
    const std::string_view name = path.substr(start, i - start);
    if (!name.empty() && name != ".") names.push_back(name);
    start = i + 1;
  }
}

std::vector<std::string_view> path_names(std::string_view path, PathRules rules) {
  std::vector<std::string_view> names;
  split_names(path, rules, names);
  return names;
}

// The files and folders of the paths once folded, each with its first spelling.
class FoldedTree {
 public:
  struct Node {
    std::size_t path;                 // the first path through it
    std::string_view spelling;        // its name as that path spells it
    std::optional<std::size_t> file;  // the first path that ends here
  };

  static constexpr std::size_t ROOT = 0;

  // The node named `folded` below `parent`, added with `path`'s `spelling`
  // when new. `folded` must outlive the tree.
  std::size_t child(std::size_t parent, std::string_view folded, std::size_t path,
                    std::string_view spelling) {
    const auto [found, added] = children_.try_emplace(Key{parent, folded}, nodes_.size());
    if (added) nodes_.push_back({path, spelling, std::nullopt});
    return found->second;
  }

  Node& operator[](std::size_t node) { return nodes_[node]; }

 private:
  struct Key {
    std::size_t parent;
    std::string_view folded;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      const std::size_t name = std::hash<std::string_view>{}(key.folded);
      return name ^ (key.parent + 0x9e3779b97f4a7c15U + (name << 6) + (name >> 2));
    }
  };

  std::vector<Node> nodes_{Node{}};
  std::unordered_map<Key, std::size_t, KeyHash> children_;
};

// `path` up to the end of its name `name` (a view into it), or "" when that
// name is its `last`: LetterCaseClash's way of showing the file itself.
std::string_view folder_of(std::string_view path, std::string_view name, bool last) {
  if (last) return {};
  return path.substr(0, static_cast<std::size_t>(name.data() + name.size() - path.data()));
}

}  // namespace

std::optional<LetterCaseClash> find_letter_case_clash(std::span<const std::string_view> paths,
                                                      PathRules rules) {
  // Reserved whole: the tree's keys are views into these strings.
  std::vector<std::string> folded;
  folded.reserve(paths.size());
  FoldedTree tree;
  std::optional<LetterCaseClash> folder_clash;
  std::vector<std::string_view> names;
  std::vector<std::string_view> folded_names;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    folded.push_back(fold_letter_case(paths[i]));
    split_names(paths[i], rules, names);
    // Folding keeps every separator, empty and "." name where it is.
    split_names(folded.back(), rules, folded_names);
    std::size_t node = FoldedTree::ROOT;
    for (std::size_t k = 0; k < names.size(); ++k) {
      node = tree.child(node, folded_names[k], i, names[k]);
      const FoldedTree::Node& here = tree[node];
      if (!folder_clash && here.spelling != names[k]) {
        const std::vector<std::string_view> earlier = path_names(paths[here.path], rules);
        folder_clash = LetterCaseClash{here.path, i,
                                       folder_of(paths[here.path], here.spelling, k + 1 == earlier.size()),
                                       folder_of(paths[i], names[k], k + 1 == names.size())};
      }
    }
    if (names.empty()) continue;
    std::optional<std::size_t>& file = tree[node].file;
    if (!file) {
      file = i;
    } else if (path_names(paths[*file], rules) != names) {
      return LetterCaseClash{*file, i, {}, {}};
    }
  }
  return folder_clash;
}

}  // namespace quellan
