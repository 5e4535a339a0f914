#include "patch/src/manifest_check.hpp"

#include <limits>
#include <map>
#include <string_view>
#include <utility>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/chunk/fastcdc.hpp"
#include "patch/src/error.hpp"
#include "patch/src/path_safety.hpp"

namespace quellan {

namespace {

// Components of `path` as written, split at the separators of `rules`:
// "a//b/" gives "a", "", "b", "".
std::vector<std::string_view> split_path(std::string_view path, PathRules rules) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || is_path_separator(path[i], rules)) {
      components.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return components;
}

// The problem with the path alone, if any. A path the rules accept but whose
// last component is empty or "." names its folder rather than a file in it.
std::optional<ManifestProblemKind> path_problem(std::string_view path, PathRules rules) {
  if (!is_plain_relative_path(path, rules)) return ManifestProblemKind::PathLeavesInstall;
  const std::string_view last = split_path(path, rules).back();
  if (last.empty() || last == ".") return ManifestProblemKind::PathNamesFolder;
  return std::nullopt;
}

// The names a path walks through on disk: empty and "." components are
// skipped as the launcher's file system calls skip them.
std::vector<std::string_view> file_components(std::string_view path, PathRules rules) {
  std::vector<std::string_view> names = split_path(path, rules);
  std::erase_if(names, [](std::string_view name) { return name.empty() || name == "."; });
  return names;
}

// Where two game paths collide on disk, found with a tree of their
// components so that each component is looked at once, however deep.
class PathTree {
 public:
  // Adds game entry `index`; returns its file's node.
  std::size_t add(std::size_t index, const std::vector<std::string_view>& names) {
    std::size_t node = ROOT;
    for (std::size_t i = 0; i < names.size(); ++i) {
      node = child(node, names[i]);
      Node& here = nodes_[node];
      std::optional<std::size_t>& slot = i + 1 < names.size() ? here.first_below : here.first_file;
      if (!slot) slot = index;
    }
    return node;
  }

  // The first entry whose file is at `node`, and the first one below it.
  [[nodiscard]] std::optional<std::size_t> first_file(std::size_t node) const {
    return nodes_[node].first_file;
  }
  [[nodiscard]] std::optional<std::size_t> first_below(std::size_t node) const {
    return nodes_[node].first_below;
  }

 private:
  static constexpr std::size_t ROOT = 0;

  struct Node {
    std::optional<std::size_t> first_file;
    std::optional<std::size_t> first_below;
  };

  std::size_t child(std::size_t parent, std::string_view name) {
    const auto [found, added] = children_.try_emplace({parent, name}, nodes_.size());
    if (added) nodes_.emplace_back();
    return found->second;
  }

  std::vector<Node> nodes_{Node{}};
  std::map<std::pair<std::size_t, std::string_view>, std::size_t> children_;
};

ManifestProblem problem(ManifestProblemKind kind, ManifestField field, std::size_t entry,
                        std::vector<std::string> texts) {
  return ManifestProblem{kind, field, entry, std::nullopt, std::move(texts)};
}

// The one path problem of each game entry: its own, else a collision with
// an earlier entry's file, else its file being another entry's folder.
std::vector<std::optional<ManifestProblem>> game_path_problems(const std::vector<FileEntry>& game,
                                                               PathRules rules) {
  std::vector<std::optional<ManifestProblem>> problems(game.size());
  std::vector<std::optional<std::size_t>> nodes(game.size());
  PathTree tree;
  for (std::size_t i = 0; i < game.size(); ++i) {
    if (const auto kind = path_problem(game[i].path, rules)) {
      problems[i] = problem(*kind, ManifestField::Game, i, {game[i].path});
    } else {
      nodes[i] = tree.add(i, file_components(game[i].path, rules));
    }
  }
  for (std::size_t i = 0; i < game.size(); ++i) {
    if (!nodes[i]) continue;
    const std::size_t file = *tree.first_file(*nodes[i]);
    if (file != i) {
      problems[i] = problem(ManifestProblemKind::PathNamesSameFile, ManifestField::Game, i,
                            {game[i].path, game[file].path});
    } else if (const auto below = tree.first_below(*nodes[i])) {
      problems[i] = problem(ManifestProblemKind::FileIsAlsoFolder, ManifestField::Game, i,
                            {game[i].path, game[*below].path});
    }
  }
  return problems;
}

// The problems of an entry's chunks, then of their sum, appended in order.
void check_chunks(const FileEntry& entry, ManifestField field, std::size_t index,
                  std::vector<ManifestProblem>& problems) {
  constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t sum = 0;
  bool past_most = false;  // the sum does not fit in 64 bits
  for (std::size_t c = 0; c < entry.chunks.size(); ++c) {
    const ChunkRef& chunk = entry.chunks[c];
    if (!is_chunk_id(chunk.hash)) {
      problems.push_back({ManifestProblemKind::ChunkIdMalformed, field, index, c, {chunk.hash}});
    }
    if (!is_chunk_size(chunk.size)) {
      problems.push_back({ManifestProblemKind::ChunkTooLarge, field, index, c,
                          {chunk.hash, std::to_string(chunk.size), std::to_string(MAX_CHUNK_SIZE)}});
    }
    past_most = past_most || chunk.size > MOST - sum;
    if (!past_most) sum += chunk.size;
  }
  if (past_most || sum != entry.size) {
    problems.push_back(problem(ManifestProblemKind::ChunkSumDiffers, field, index,
                               {past_most ? "more than " + std::to_string(MOST) : std::to_string(sum),
                                std::to_string(entry.size)}));
  }
}

}  // namespace

std::vector<ManifestProblem> check_manifest(const Manifest& manifest, Platform platform) {
  const PathRules rules = path_rules_for(platform);
  std::vector<ManifestProblem> problems;
  if (manifest.program_entry() == nullptr) {
    problems.push_back(problem(ManifestProblemKind::ProgramNotListed, ManifestField::Executable, 0,
                               {manifest.executable}));
  }

  // The launcher lives alone in its own directory: only its own path matters.
  if (const auto kind = path_problem(manifest.launcher.path, rules)) {
    problems.push_back(problem(*kind, ManifestField::Launcher, 0, {manifest.launcher.path}));
  }
  check_chunks(manifest.launcher, ManifestField::Launcher, 0, problems);

  std::vector<std::optional<ManifestProblem>> paths = game_path_problems(manifest.game, rules);
  for (std::size_t i = 0; i < manifest.game.size(); ++i) {
    if (paths[i]) problems.push_back(std::move(*paths[i]));
    check_chunks(manifest.game[i], ManifestField::Game, i, problems);
  }
  return problems;
}

std::string render_problem(const ManifestProblem& problem) {
  const auto text = [&](std::size_t i) {
    return i < problem.texts.size() ? std::string_view(problem.texts[i]) : std::string_view();
  };
  return fill_template(manifest_message(problem.kind), {text(0), text(1), text(2)});
}

const FileEntry* problem_entry(const Manifest& manifest, const ManifestProblem& problem) {
  switch (problem.field) {
    case ManifestField::Executable: return nullptr;
    case ManifestField::Launcher: return &manifest.launcher;
    case ManifestField::Game:
      return problem.entry < manifest.game.size() ? &manifest.game[problem.entry] : nullptr;
  }
  return nullptr;
}

}  // namespace quellan
