#include "patch/src/manifest_check.hpp"

#include <algorithm>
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

ManifestProblem problem(ManifestProblemKind kind, ManifestField field, std::size_t entry,
                        std::vector<std::string> texts) {
  return ManifestProblem{kind, field, entry, std::nullopt, std::move(texts)};
}

// The first `most` bytes of `text` (fewer, so as not to cut a UTF-8
// character) and "...": a path past the length limit may be megabytes long.
std::string shortened(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  std::size_t end = most;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "...";
}

constexpr std::size_t SHOWN_PATH_BYTES = 64;  // of a path past the length limit

// The problem with the path alone, if any. The limits come first: they
// bound the work of the other rules. A path the rules accept but whose last
// component is empty or "." names its folder rather than a file in it.
std::optional<ManifestProblem> path_problem(std::string_view path, PathRules rules,
                                            const ManifestLimits& limits, ManifestField field,
                                            std::size_t index) {
  const auto found = [&](ManifestProblemKind kind, std::vector<std::string> texts) {
    return problem(kind, field, index, std::move(texts));
  };
  if (path.size() > limits.path_bytes) {
    return found(ManifestProblemKind::PathTooLong,
                 {shortened(path, SHOWN_PATH_BYTES), std::to_string(limits.path_bytes)});
  }
  const auto separators = std::count_if(path.begin(), path.end(),
                                        [&](char c) { return is_path_separator(c, rules); });
  if (static_cast<std::size_t>(separators) >= limits.path_components) {
    return found(ManifestProblemKind::PathTooDeep,
                 {std::string(path), std::to_string(limits.path_components)});
  }
  if (!is_plain_relative_path(path, rules)) {
    return found(ManifestProblemKind::PathLeavesInstall, {std::string(path)});
  }
  const std::string_view last = split_path(path, rules).back();
  if (last.empty() || last == ".") {
    return found(ManifestProblemKind::PathNamesFolder, {std::string(path)});
  }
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

  // The node beside `node` whose name is `node`'s name and `suffix`, if any
  // path walks through it.
  [[nodiscard]] std::optional<std::size_t> sibling_with_suffix(std::size_t node,
                                                              std::string_view suffix) const {
    const Node& here = nodes_[node];
    const std::string name = std::string(here.name) + std::string(suffix);  // outlives the look-up
    const auto found = children_.find({here.parent, name});
    if (found == children_.end()) return std::nullopt;
    return found->second;
  }

 private:
  static constexpr std::size_t ROOT = 0;

  struct Node {
    std::optional<std::size_t> first_file;
    std::optional<std::size_t> first_below;
    std::size_t parent = ROOT;
    std::string_view name;  // into a manifest path
  };

  std::size_t child(std::size_t parent, std::string_view name) {
    const auto [found, added] = children_.try_emplace({parent, name}, nodes_.size());
    if (added) nodes_.push_back({std::nullopt, std::nullopt, parent, name});
    return found->second;
  }

  std::vector<Node> nodes_{Node{}};
  std::map<std::pair<std::size_t, std::string_view>, std::size_t> children_;
};

// The temporary name of a file being written (files/write_atomic).
constexpr std::string_view TEMPORARY_SUFFIX = ".part";

// The one path problem of each game entry: its own, else a collision with
// an earlier entry's file, else its file being another entry's folder, else
// its lying in the way of another entry's temporary file.
std::vector<std::optional<ManifestProblem>> game_path_problems(const std::vector<FileEntry>& game,
                                                               PathRules rules,
                                                               const ManifestLimits& limits) {
  std::vector<std::optional<ManifestProblem>> problems(game.size());
  std::vector<std::optional<std::size_t>> nodes(game.size());
  PathTree tree;
  for (std::size_t i = 0; i < game.size(); ++i) {
    if (auto own = path_problem(game[i].path, rules, limits, ManifestField::Game, i)) {
      problems[i] = std::move(own);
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
  for (std::size_t i = 0; i < game.size(); ++i) {
    if (!nodes[i] || *tree.first_file(*nodes[i]) != i) continue;
    const auto temporary = tree.sibling_with_suffix(*nodes[i], TEMPORARY_SUFFIX);
    if (!temporary) continue;
    const std::size_t in_the_way =
        tree.first_file(*temporary).value_or(tree.first_below(*temporary).value_or(i));
    if (in_the_way != i && !problems[in_the_way]) {
      problems[in_the_way] = problem(ManifestProblemKind::PathInTheWayOfTemporary,
                                     ManifestField::Game, in_the_way,
                                     {game[in_the_way].path, game[i].path});
    }
  }
  return problems;
}

// The problems of an entry's chunks, then of their sum, appended in order.
// `counted` is the number of chunks of the entries checked before.
void check_chunks(const FileEntry& entry, ManifestField field, std::size_t index,
                  const ManifestLimits& limits, std::size_t& counted,
                  std::vector<ManifestProblem>& problems) {
  constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t sum = 0;
  bool past_most = false;  // the sum does not fit in 64 bits
  for (std::size_t c = 0; c < entry.chunks.size(); ++c, ++counted) {
    const ChunkRef& chunk = entry.chunks[c];
    if (c == limits.file_chunks) {
      problems.push_back({ManifestProblemKind::TooManyFileChunks, field, index, c,
                          {std::to_string(limits.file_chunks)}});
    }
    if (counted == limits.manifest_chunks) {
      problems.push_back({ManifestProblemKind::TooManyChunks, field, index, c,
                          {std::to_string(limits.manifest_chunks)}});
    }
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

namespace {

// Whether Windows would start `path` through cmd.exe, which reads the game's
// command line (the site's address in it) as commands: a name ending in
// ".bat" or ".cmd" in any letter case, once the trailing dots and spaces
// Windows drops from a name are gone.
bool run_through_cmd(std::string_view path) {
  while (!path.empty() && (path.back() == '.' || path.back() == ' ')) path.remove_suffix(1);
  if (path.size() < 4) return false;
  std::string extension(path.substr(path.size() - 4));
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == ".bat" || extension == ".cmd";
}

}  // namespace

std::vector<ManifestProblem> check_manifest(const Manifest& manifest, Platform platform,
                                            const ManifestLimits& limits) {
  const PathRules rules = path_rules_for(platform);
  std::vector<ManifestProblem> problems;
  if (manifest.program_entry() == nullptr) {
    problems.push_back(problem(ManifestProblemKind::ProgramNotListed, ManifestField::Executable, 0,
                               {manifest.executable}));
  } else if (platform == Platform::WindowsX86_64 && run_through_cmd(manifest.executable)) {
    problems.push_back(problem(ManifestProblemKind::ProgramIsAScript, ManifestField::Executable, 0,
                               {manifest.executable}));
  }

  // The launcher lives alone in its own directory: only its own path matters.
  if (auto own = path_problem(manifest.launcher.path, rules, limits, ManifestField::Launcher, 0)) {
    problems.push_back(std::move(*own));
  }
  std::size_t chunks = 0;
  check_chunks(manifest.launcher, ManifestField::Launcher, 0, limits, chunks, problems);

  std::vector<std::optional<ManifestProblem>> paths =
      game_path_problems(manifest.game, rules, limits);
  for (std::size_t i = 0; i < manifest.game.size(); ++i) {
    if (i == limits.game_files) {
      problems.push_back(problem(ManifestProblemKind::TooManyGameFiles, ManifestField::Game, i,
                                 {std::to_string(limits.game_files)}));
    }
    if (paths[i]) problems.push_back(std::move(*paths[i]));
    check_chunks(manifest.game[i], ManifestField::Game, i, limits, chunks, problems);
  }
  return problems;
}

namespace {

// The problems a launcher meets later, where it uses what they are about.
bool refused_before_install(ManifestProblemKind kind) {
  switch (kind) {
    case ManifestProblemKind::PathLeavesInstall:
    case ManifestProblemKind::ProgramNotListed:
    case ManifestProblemKind::ChunkIdMalformed:
    case ManifestProblemKind::ChunkTooLarge: return false;
    case ManifestProblemKind::ProgramIsAScript:
    case ManifestProblemKind::PathNamesFolder:
    case ManifestProblemKind::PathNamesSameFile:
    case ManifestProblemKind::FileIsAlsoFolder:
    case ManifestProblemKind::ChunkSumDiffers:
    case ManifestProblemKind::PathInTheWayOfTemporary:
    case ManifestProblemKind::PathTooLong:
    case ManifestProblemKind::PathTooDeep:
    case ManifestProblemKind::TooManyGameFiles:
    case ManifestProblemKind::TooManyFileChunks:
    case ManifestProblemKind::TooManyChunks: return true;
  }
  return true;
}

}  // namespace

Result<void> check_for_install(const Manifest& manifest, Platform platform,
                               LauncherEntry launcher) {
  for (const ManifestProblem& problem : check_manifest(manifest, platform)) {
    const bool ignored =
        problem.field == ManifestField::Launcher && launcher == LauncherEntry::Ignored;
    if (!ignored && refused_before_install(problem.kind)) return problem_error(manifest, problem);
  }
  return {};
}

namespace {

// The problem's `i`th placeholder text, empty past its last.
std::string_view text_of(const ManifestProblem& problem, std::size_t i) {
  return i < problem.texts.size() ? std::string_view(problem.texts[i]) : std::string_view();
}

}  // namespace

std::string render_problem(const ManifestProblem& problem) {
  return fill_template(manifest_message(problem.kind), {text_of(problem, 0), text_of(problem, 1), text_of(problem, 2)});
}

EngineError problem_error(const Manifest& manifest, const ManifestProblem& problem) {
  const FileEntry* entry = problem_entry(manifest, problem);
  if (entry != nullptr &&
      (problem.chunk || problem.kind == ManifestProblemKind::ChunkSumDiffers)) {
    return EngineError::message("{}: " + std::string(manifest_message(problem.kind)),
                                {entry->path, text_of(problem, 0), text_of(problem, 1),
                                 text_of(problem, 2)});
  }
  return EngineError::message(manifest_message(problem.kind), {text_of(problem, 0), text_of(problem, 1), text_of(problem, 2)});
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
