#include "release_check.hpp"

#include <string>
#include <vector>

#include "patch/src/manifest_check.hpp"
#include "patch/src/path_safety.hpp"

namespace quellan::site {

namespace {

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
  if (problems.empty()) return {};
  return problem_error(manifest, problems.front()).with_context(refusal(action, platform));
}

// The manifest itself would be fine, so this is the publisher's rule, not a
// launcher's: the release would not be the game directory that was published.
Result<void> check_file_name(std::string_view path, Platform platform, std::string_view action) {
  if (path_rules_for(platform) != PathRules::Windows || path.find('\\') == std::string_view::npos) {
    return {};
  }
  return EngineError::message(
             "file name {} holds \"\\\", which the Windows launcher reads as a folder separator",
             {path})
      .with_context(refusal(action, platform));
}

Result<void> check_release(const Manifest& manifest, Platform platform, std::string_view action) {
  if (Result<void> ok = check_acceptance(manifest, platform, action); !ok) return ok;
  for (const FileEntry& entry : manifest.game) {
    if (Result<void> ok = check_file_name(entry.path, platform, action); !ok) return ok;
  }
  return check_file_name(manifest.launcher.path, platform, action);
}

}  // namespace quellan::site
