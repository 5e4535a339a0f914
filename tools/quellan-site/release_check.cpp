/*
 * Checks a manifest before a release is published or signed, and returns the first problem as an
 * error. check_release is the full run: the launcher's own rules, then every file name, then
 * letter case across the game paths. Each check takes the platform, which selects the path rules,
 * and the action, which only words the message. Nothing is read from disk or changed.
 */
#include "release_check.hpp"

#include <optional>
#include <string>
#include <vector>

#include "patch/src/letter_case_clash.hpp"
#include "patch/src/manifest_check.hpp"
#include "patch/src/path_safety.hpp"
#include "patch/src/windows_names.hpp"

namespace quellan::site {

namespace {

// Builds the context put on every error here, such as "cannot sign for windows-x86_64".
std::string refusal(std::string_view action, Platform platform) {
  std::string text = "cannot ";
  text += action;
  text += " for ";
  text += platform_name(platform);
  return text;
}

}  // namespace

// The first problem says why, behind its file's path where it does not name it.
Result<void> check_acceptance(const Manifest& manifest, Platform platform, std::string_view action) {
  const std::vector<ManifestProblem> problems = check_manifest(manifest, platform);
  // Only the first problem is reported; later ones show up once it has been dealt with.
  if (problems.empty()) return {};
  return problem_error(manifest, problems.front()).with_context(refusal(action, platform));
}

// A launcher would take the manifest, so these are the publisher's rules:
// with a "\" the release would not be the game directory that was
// published, and a name Windows cannot hold would fail every install.
Result<void> check_file_name(std::string_view path, Platform platform, std::string_view action) {
  // Elsewhere "\" is an ordinary character in a name, so other platforms pass at once.
  if (path_rules_for(platform) != PathRules::Windows) return {};
  // Tested before the general Windows rules so that the message explains the separator:
  // "maps\a.dat" would install as file a.dat in folder maps.
  if (path.find('\\') != std::string_view::npos) {
    return EngineError::message(
               "file name {} holds \"\\\", which the Windows launcher reads as a folder separator",
               {path})
        .with_context(refusal(action, platform));
  }
  if (const auto problem = windows_path_problem(path)) {
    return EngineError::message("file {} has a name Windows cannot hold: {}",
                                {path, describe_windows_path_problem(*problem)})
        .with_context(refusal(action, platform));
  }
  return {};
}

// Game paths only: the launcher lives alone in its own folder.
Result<void> check_letter_case(const Manifest& manifest, Platform platform, std::string_view action) {
  // The views point into `manifest`, and the positions match those of manifest.game, so the
  // indexes in the clash lead straight back to the two paths.
  std::vector<std::string_view> paths;
  paths.reserve(manifest.game.size());
  for (const FileEntry& entry : manifest.game) paths.emplace_back(entry.path);
  const std::optional<LetterCaseClash> clash = find_letter_case_clash(paths, path_rules_for(platform));
  if (!clash) return {};
  const std::string_view first = paths[clash->first];
  const std::string_view second = paths[clash->second];
  EngineError error = [&] {
    // An empty folder means that the clash is on the file's own path. "Data.pak" and "data.pak"
    // leave both empty, "Data" and "data/a.txt" leave one empty, and "Maps/a" and "maps/b" leave
    // neither.
    if (clash->first_folder.empty() && clash->second_folder.empty()) {
      return EngineError::message("game files {} and {} differ only in letter case", {first, second});
    }
    if (clash->first_folder.empty() || clash->second_folder.empty()) {
      // Exactly one side is a file here, and the message wants it first whichever order the clash
      // came in. With first "data/a.txt" and second "Data", it names file "Data", folder "data"
      // and game file "data/a.txt".
      const bool first_is_file = clash->first_folder.empty();
      return EngineError::message(
          "game file {} and the folder {} of game file {} differ only in letter case",
          {first_is_file ? first : second,
           first_is_file ? clash->second_folder : clash->first_folder,
           first_is_file ? second : first});
    }
    return EngineError::message("game files {} and {} lie in folders that differ only in letter case: {} and {}",
                                {first, second, clash->first_folder, clash->second_folder});
  }();
  return std::move(error).with_context(refusal(action, platform));
}

// Launcher rules run first, so the publisher's rules only see a manifest that a launcher would
// accept. The first failure ends the run.
Result<void> check_release(const Manifest& manifest, Platform platform, std::string_view action) {
  if (Result<void> ok = check_acceptance(manifest, platform, action); !ok) return ok;
  for (const FileEntry& entry : manifest.game) {
    if (Result<void> ok = check_file_name(entry.path, platform, action); !ok) return ok;
  }
  // The launcher's path must pass the name rules as well, though it takes no part in the letter
  // case check.
  if (Result<void> ok = check_file_name(manifest.launcher.path, platform, action); !ok) return ok;
  return check_letter_case(manifest, platform, action);
}

}  // namespace quellan::site
