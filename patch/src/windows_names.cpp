/*
 * Finds the first reason a Windows disk could not hold a path and words it for a message.
 * windows_path_problem cuts the path at both separators and hands each component to
 * windows_name_problem, which runs its checks in a fixed order and stops at the first hit. The
 * problems returned hold views into the caller's text, so that text must outlive them, up to and
 * including the call to describe_windows_path_problem.
 */
#include "patch/src/windows_names.hpp"

#include <algorithm>
#include <array>

#include "patch/src/error.hpp"

namespace quellan {
namespace {

constexpr std::string_view RESERVED_CHARACTERS = "<>:\"|?*";

// Only `text` is folded, so `upper` must already be in upper case. Texts of different length are
// unequal, so "CONS" does not match "CON".
bool equals_ignoring_ascii_case(std::string_view text, std::string_view upper) {
  return std::equal(text.begin(), text.end(), upper.begin(), upper.end(), [](char a, char b) {
    return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
  });
}

// COM and LPT ports are numbered 1 to 9; Windows also reads the
// superscript digits of its code pages as port numbers.
bool is_port_number(std::string_view text) {
  // A superscript digit takes two bytes in UTF-8, so it misses the one-byte test below and is
  // compared as a whole text. "10" matches neither, which leaves "COM10" an ordinary name.
  constexpr std::array<std::string_view, 3> SUPERSCRIPTS = {"\u00b9", "\u00b2", "\u00b3"};
  if (text.size() == 1) return text[0] >= '1' && text[0] <= '9';
  return std::find(SUPERSCRIPTS.begin(), SUPERSCRIPTS.end(), text) != SUPERSCRIPTS.end();
}

// The part of `component` Windows compares with its device names: up to the
// first ".", trailing spaces dropped.
std::string_view device_part(std::string_view component) {
  // Without a "." find gives npos and substr keeps the whole name. "aux .txt" is cut to "aux "
  // here and to "aux" by the loop.
  std::string_view part = component.substr(0, component.find('.'));
  while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
  return part;
}

bool is_device_name(std::string_view part) {
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (equals_ignoring_ascii_case(part, device)) return true;
  }
  if (part.size() < 4) return false;
  const std::string_view port = part.substr(0, 3);
  return (equals_ignoring_ascii_case(port, "COM") || equals_ignoring_ascii_case(port, "LPT")) &&
         is_port_number(part.substr(3));
}

}  // namespace

std::optional<WindowsNameProblem> windows_name_problem(std::string_view component) {
  // Both would otherwise be reported as ending in a dot.
  if (component == "." || component == "..") return std::nullopt;
  for (std::size_t i = 0; i < component.size(); ++i) {
    const auto byte = static_cast<unsigned char>(component[i]);
    // This loop covers the whole name before any other check, so "a:b\t" reports the tab and not
    // the earlier ":".
    if (byte >= 0x01 && byte < 0x20) {
      return WindowsNameProblem{WindowsNameRule::ControlCharacter, component.substr(i, 1)};
    }
  }
  if (const std::size_t at = component.find_first_of(RESERVED_CHARACTERS);
      at != std::string_view::npos) {
    return WindowsNameProblem{WindowsNameRule::ReservedCharacter, component.substr(at, 1)};
  }
  // Comes before the device check, so "nul." is reported for its dot.
  if (component.ends_with('.')) {
    return WindowsNameProblem{WindowsNameRule::EndsInDot, component.substr(component.size() - 1)};
  }
  if (component.ends_with(' ')) {
    return WindowsNameProblem{WindowsNameRule::EndsInSpace, component.substr(component.size() - 1)};
  }
  if (const std::string_view part = device_part(component); is_device_name(part)) {
    return WindowsNameProblem{WindowsNameRule::DeviceName, part};
  }
  return std::nullopt;
}

std::optional<WindowsPathProblem> windows_path_problem(std::string_view path) {
  std::size_t start = 0;
  // With "<=" the empty component after a trailing separator is visited too; an empty name passes
  // every check. For "a/b:" the components are "a" (start 0, end 1) and "b:" (start 2, end 4).
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string_view component = path.substr(start, end - start);
    if (const auto problem = windows_name_problem(component)) {
      return WindowsPathProblem{component, *problem};
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::string describe_windows_path_problem(const WindowsPathProblem& problem) {
  switch (problem.problem.rule) {
    case WindowsNameRule::DeviceName:
      return fill_template("{} names the device {}", {problem.component, problem.problem.part});
    case WindowsNameRule::EndsInDot: return fill_template("{} ends in a dot", {problem.component});
    case WindowsNameRule::EndsInSpace: return fill_template("{} ends in a space", {problem.component});
    case WindowsNameRule::ControlCharacter:
      return fill_template("{} holds a control character", {problem.component});
    case WindowsNameRule::ReservedCharacter:
      return fill_template("{} holds the character {}", {problem.component, problem.problem.part});
  }
  // Reached only by a rule value outside the enumerators, since each case returns.
  return fill_template("{} is a name Windows cannot hold", {problem.component});
}

}  // namespace quellan
