// quellan-power-loss: builds the states a power cut may leave of a recorded
// run (see crash_model.hpp) and counts its flushes. Its caller,
// tests/reliability/power_loss.sh, checks the install in each state.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "crash_model.hpp"
#include "op_log.hpp"
#include "promises.hpp"
#include "tree_io.hpp"

namespace {

using namespace quellan::power_loss;

constexpr const char* USAGE =
    "usage: quellan-power-loss COMMAND ARGS...\n"
    "  points LOG COUNT SEED [--after-renames-onto PATH]\n"
    "      crash points of the run: COUNT seeded operation counts spread\n"
    "      evenly over it, and its two ends (0: before the first operation);\n"
    "      with the option also the moment right after each rename onto PATH\n"
    "      or below it (relative to the recorded folder)\n"
    "  states SNAPSHOT LOG POINT SEED OUT [--old-or-new PATH]...\n"
    "         [--drop-file-flushes-below DIR]\n"
    "      the states the power going after POINT operations of the run LOG\n"
    "      made on SNAPSHOT may leave, one folder below OUT per variant (see\n"
    "      VARIANTS); prints the name of each, or \"NAME = OTHER\" for one\n"
    "      that came out the same as an earlier one (and is not written).\n"
    "      --old-or-new: every file at or below PATH must hold its content\n"
    "      from before the run or from its end; each that does not is printed\n"
    "      as \"BROKEN PROMISE after POINT operations, NAME: what\" (the exit\n"
    "      status stays 0). --drop-file-flushes-below: the flushes of files\n"
    "      below DIR are left out, as if the run never made them. Paths are\n"
    "      relative to the recorded folder\n"
    "  replay SNAPSHOT LOG OUT\n"
    "      writes to OUT (new) the tree as the whole run left it, by the log:\n"
    "      the same as the recorded folder after the run, when nothing went\n"
    "      unrecorded\n"
    "  count LOG\n"
    "      the run's flushes of files and of folders, in all and by folder\n";

// One pairing of fates that run_states builds; the name is also the folder the state is written
// to.
struct Variant {
  std::string_view name;
  DataFate data;
  NameFate names;
};

// The order counts: a state equal to an earlier one is reported under the earlier name, so after a
// run that flushed everything the later variants come out as "durable".
constexpr Variant VARIANTS[] = {
    {"durable", DataFate::Lost, NameFate::Undone},  // only what was flushed
    {"as-killed", DataFate::Kept, NameFate::Kept},  // what a killed process leaves
    {"names-kept-data-lost", DataFate::Lost, NameFate::Kept},
    {"names-kept-data-zeroed", DataFate::Zeroed, NameFate::Kept},
    {"mixed", DataFate::Mixed, NameFate::Mixed},
};

// Takes the whole text or nothing: "12x", "-1", " 5", an empty argument and a number beyond 64
// bits all fail.
bool parse_number(std::string_view text, std::uint64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Scrambles a number so that neighbouring seeds or indexes give unrelated results. Each step can
// be undone, so two different inputs never share an output, and the same input gives the same
// output on every run.
std::uint64_t mix(std::uint64_t value) {
  value += 0x9e3779b97f4a7c15ULL;
  value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
  value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
  return value ^ (value >> 31);
}

// A point is a count of operations done, from 0 to the log's length. The set sorts the points and
// drops duplicates, so fewer than COUNT + 2 may be printed.
int run_points(const std::vector<std::string_view>& args) {
  std::uint64_t count = 0;
  std::uint64_t seed = 0;
  const bool renames = args.size() == 5 && args[3] == "--after-renames-onto";
  if ((args.size() != 3 && !renames) || !parse_number(args[1], count) || !parse_number(args[2], seed))
    return 2;
  const OpLog log = read_op_log(std::string(args[0]));
  const std::uint64_t total = log.ops.size();
  std::set<std::uint64_t> points{0, total};
  // One point in each of `count` equal stretches of the run.
  for (std::uint64_t i = 0; i < count && total > 0; ++i) {
    // With 10 operations and a count of 4 the stretches are 0-2, 2-5, 5-7 and 7-10, the upper end
    // excluded.
    const std::uint64_t from = total * i / count;
    const std::uint64_t to = total * (i + 1) / count;
    // When the count exceeds the operations some stretches are empty; these give their start,
    // which also avoids a remainder by zero.
    points.insert(from + (to > from ? mix(seed * 1'000'003 + i) % (to - from) : 0));
  }
  if (renames) {
    const std::string onto(args[4]);
    for (std::size_t i = 0; i < log.ops.size(); ++i) {
      // Operation i is done once i + 1 operations have run, so this cuts directly after the
      // rename, before any later flush of its folder.
      if (log.ops[i].kind == OpKind::Rename && is_below(log.ops[i].path2, onto)) points.insert(i + 1);
    }
  }
  for (const std::uint64_t point : points) std::printf("%llu\n", static_cast<unsigned long long>(point));
  return 0;
}

// Reads everything first, then builds one tree per variant from the same shortened log, checks it
// against the promises and writes it out. Only a tree unlike all earlier ones is checked and
// written.
int run_states(const std::vector<std::string_view>& args) {
  std::uint64_t point = 0;
  std::uint64_t seed = 0;
  if (args.size() < 5 || !parse_number(args[2], point) || !parse_number(args[3], seed)) return 2;
  std::vector<std::string> promised;
  std::optional<std::string> drop_below;
  // Options come in pairs of name and value; a name without a value is a usage error. --old-or-new
  // adds up, while a repeated --drop-file-flushes-below replaces the one before.
  for (std::size_t i = 5; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return 2;
    if (args[i] == "--old-or-new") {
      promised.emplace_back(args[i + 1]);
    } else if (args[i] == "--drop-file-flushes-below") {
      drop_below = std::string(args[i + 1]);
    } else {
      return 2;
    }
  }
  OpLog log = read_op_log(std::string(args[1]));
  if (point > log.ops.size()) {
    std::fprintf(stderr, "the run made only %zu operations\n", log.ops.size());
    return 2;
  }
  // Must be built before the log is shortened below. It needs the whole log, so an operation that
  // does not fit the tree stops the command even when it lies after the point.
  const Tree before = read_tree(std::string(args[0]));
  // What the whole run left: the "new" side of every promise.
  const Tree after = crash_state(before, log.ops, {DataFate::Kept, NameFate::Kept, 0});
  // Shortening comes before dropping flushes, so that the point counts operations as recorded, the
  // way the points command numbers them. The other way round, each dropped flush would move the
  // cut later in the run.
  log.ops.resize(point);
  if (drop_below) {
    std::erase_if(log.ops, [&](const Op& op) {
      // Only flushes of files go; folder flushes stay, so names can be safe while the data behind
      // them is not.
      return op.kind == OpKind::FlushFile && is_below(op.path, *drop_below);
    });
  }
  const std::filesystem::path out(args[4]);
  // An existing folder is accepted here, but write_tree refuses a variant folder that is already
  // there, so each call needs an OUT without earlier results.
  std::filesystem::create_directory(out);
  std::vector<std::pair<std::string_view, Tree>> built;
  for (const Variant& variant : VARIANTS) {
    const std::string name(variant.name);
    // Each point mixes its own way.
    Tree tree = crash_state(before, log.ops, {variant.data, variant.names, mix(seed) ^ point});
    // Compares whole trees, modes included. An equal tree would break the same promises, so
    // skipping it hides nothing that was not already printed under the earlier name.
    const auto same = std::find_if(built.begin(), built.end(), [&](const auto& other) { return other.second == tree; });
    if (same != built.end()) {
      std::printf("%s = %.*s\n", name.c_str(), static_cast<int>(same->first.size()), same->first.data());
      continue;
    }
    for (const std::string& path : promised) {
      for (const std::string& broken : old_or_new(before, after, tree, path))
        std::printf("BROKEN PROMISE after %llu operations, %s: %s\n", static_cast<unsigned long long>(point),
                    name.c_str(), broken.c_str());
    }
    write_tree(tree, out / name);
    std::printf("%s\n", name.c_str());
    // The tree is moved away here, so this has to follow the check and the write.
    built.emplace_back(variant.name, std::move(tree));
  }
  return 0;
}

// With both fates set to Kept the flushes make no difference and the seed is not used.
int run_replay(const std::vector<std::string_view>& args) {
  if (args.size() != 3) return 2;
  const OpLog log = read_op_log(std::string(args[1]));
  const Tree before = read_tree(std::string(args[0]));
  write_tree(crash_state(before, log.ops, {DataFate::Kept, NameFate::Kept, 0}), std::string(args[2]));
  return 0;
}

// "a/b/c" gives "a/b"; a name directly in the recorded folder gives ".", the same label run_count
// uses for that folder itself.
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Counts flush operations, not distinct files: a file flushed twice adds two to its folder. A
// flush of a folder is listed under the folder's own path, not its parent's.
int run_count(const std::vector<std::string_view>& args) {
  if (args.size() != 1) return 2;
  const OpLog log = read_op_log(std::string(args[0]));
  std::map<std::string, std::size_t> files_by_folder;  // flushed files, by their folder
  std::map<std::string, std::size_t> folders;          // flushed folders
  std::size_t file_flushes = 0;
  std::size_t folder_flushes = 0;
  std::map<OpKind, std::size_t> by_kind;
  std::set<std::uint32_t> processes;
  for (const Op& op : log.ops) {
    ++by_kind[op.kind];
    processes.insert(op.pid);
    if (op.kind == OpKind::FlushFile) {
      ++file_flushes;
      ++files_by_folder[folder_of(op.path)];
    } else if (op.kind == OpKind::FlushDir) {
      ++folder_flushes;
      ++folders[op.path.empty() ? "." : op.path];
    }
  }
  std::printf("operations: %zu, by %zu processes\nfile flushes: %zu\nfolder flushes: %zu\n",
              log.ops.size(), processes.size(), file_flushes, folder_flushes);
  // Indexed by the OpKind value, with a blank for the unused 0. read_op_log has refused kinds
  // outside the enum, so the index stays in range; a new kind needs its name added here in the
  // same position.
  constexpr const char* KIND_NAMES[] = {"",        "create", "mkdir",  "write",  "truncate", "fsync",
                                         "dirsync", "rename", "unlink", "rmdir",  "chmod",    "foreign"};
  std::printf("by kind:");
  for (const auto& [kind, n] : by_kind) std::printf(" %s %zu", KIND_NAMES[static_cast<int>(kind)], n);
  std::printf("\n");
  for (const auto& [folder, n] : files_by_folder) std::printf("  files in %s: %zu\n", folder.c_str(), n);
  for (const auto& [folder, n] : folders) std::printf("  folder %s: %zu\n", folder.c_str(), n);
  return 0;
}

}  // namespace

// Exits with 0 on success, 2 on wrong usage and 3 when a command throws, as for a broken log or an
// unreadable snapshot. An unknown command matches none of the tests and keeps the initial 2.
int main(int argc, char** argv) {
  const std::vector<std::string_view> all(argv + 1, argv + argc);
  int status = 2;
  try {
    if (all.empty()) {
      status = 2;
    } else {
      const std::vector<std::string_view> args(all.begin() + 1, all.end());
      if (all[0] == "points") status = run_points(args);
      if (all[0] == "states") status = run_states(args);
      if (all[0] == "count") status = run_count(args);
      if (all[0] == "replay") status = run_replay(args);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quellan-power-loss: %s\n", error.what());
    return 3;
  }
  if (status == 2) std::fputs(USAGE, stderr);
  return status;
}
