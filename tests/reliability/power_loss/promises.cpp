#include "promises.hpp"

#include <set>

namespace quellan::power_loss {

namespace {

const Node* file_in(const Tree& tree, const std::string& path) {
  const auto found = tree.find(path);
  return found == tree.end() || found->second.dir ? nullptr : &found->second;
}

}  // namespace

std::vector<std::string> old_or_new(const Tree& before, const Tree& after, const Tree& state,
                                    const std::string& path) {
  std::set<std::string> files;
  // A ".part" is never one of the game's files: a run cut short may leave
  // anything in one, and the next run checks what it takes from it.
  for (const Tree* tree : {&before, &after}) {
    for (const auto& [name, node] : *tree) {
      if (!node.dir && is_below(name, path) && !name.ends_with(".part")) files.insert(name);
    }
  }
  std::vector<std::string> broken;
  for (const std::string& name : files) {
    const Node* old_file = file_in(before, name);
    const Node* new_file = file_in(after, name);
    const auto found = state.find(name);
    if (found == state.end()) {
      if (old_file != nullptr && new_file != nullptr) broken.push_back(name + " is missing");
      continue;
    }
    if (found->second.dir) {
      broken.push_back(name + " is a folder");
      continue;
    }
    const Bytes& content = found->second.content;
    if ((old_file == nullptr || content != old_file->content) &&
        (new_file == nullptr || content != new_file->content)) {
      broken.push_back(name + " holds " + std::to_string(content.size()) +
                       " bytes that are neither its old nor its new content");
    }
  }
  return broken;
}

}  // namespace quellan::power_loss
