#include "patch/src/path_safety.hpp"

#include <string>

#include "patch/src/manifest_messages.hpp"

namespace quellan {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool has_drive_prefix(std::string_view path) {
  return path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':';
}

}  // namespace

bool is_plain_relative_path(std::string_view path, PathRules rules) {
  if (path.find('\0') != std::string_view::npos) return false;
  if (path.empty()) return true;
  if (is_path_separator(path.front(), rules)) return false;  // a root, UNC or device prefix
  if (rules == PathRules::Windows && has_drive_prefix(path)) return false;

  bool first = true;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_path_separator(path[end], rules)) ++end;
    const std::string_view component = path.substr(start, end - start);
    // A "." is harmless inside a path but refused as its start, so that a
    // path never names the base directory by a dot.
    if (first && component == ".") return false;
    if (component == "..") return false;
    first = false;
    start = end + 1;
  }
  return true;
}

Result<std::filesystem::path> join_manifest_path(const std::filesystem::path& base,
                                                 std::string_view manifest_path,
                                                 PathRules rules) {
  if (!is_plain_relative_path(manifest_path, rules)) {
    return EngineError::message(manifest_message(ManifestProblemKind::PathLeavesInstall),
                                {manifest_path});
  }
  // Joined by text rather than with operator/, which would re-interpret the
  // manifest path; the text after the base stays exactly as written. An
  // empty base gets no separator, which would turn the result into a root.
  auto joined = base.native();
  const bool needs_separator = !joined.empty() &&
                               joined.back() != std::filesystem::path::preferred_separator &&
                               joined.back() != '/';
  if (needs_separator) joined += std::filesystem::path::preferred_separator;
  // The manifest's "/" become the platform's own separator ("\" on
  // Windows), so that a path shown to the player reads as the system writes it.
  joined += path_from_utf8(manifest_path).make_preferred().native();
  // Built as text and parsed once: libstdc++ 12's path::operator+= keeps a
  // stale component list when the appended text holds separators, so
  // parent_path() of such a path would be wrong.
  return std::filesystem::path(std::move(joined));
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace quellan
