// The names a Windows disk cannot hold. A manifest path that passes the
// path rules (path_safety.hpp) can still be one Windows refuses to create,
// or creates as something else: "CON" and "nul.txt" open a device, "a."
// and "a " are stored as "a", "a:b" writes a stream of the file "a". A
// release for Windows holding such a name could never finish installing.
//
// Not looked at here, as the path rules already settle them: NUL (which
// makes a path unplain on every platform), "/" and "\" (separators under
// Windows rules), and the "." and ".." components. Pure functions,
// callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellan {

enum class WindowsNameRule : std::uint8_t {
  // CON PRN AUX NUL COM1-COM9 LPT1-LPT9 and COM¹ COM² COM³ LPT¹ LPT² LPT³,
  // in any letter case, bare or before the first "." ("nul.txt",
  // "con.tar.gz"), trailing spaces ignored ("aux .txt").
  DeviceName,
  EndsInDot,
  EndsInSpace,
  ControlCharacter,   // U+0001 to U+001F
  ReservedCharacter,  // < > : " | ? *
};

struct WindowsNameProblem {
  WindowsNameRule rule;
  // The part of the name at fault, a view into it: the device name as
  // written ("nul" of "nul.txt"), the character, or the last one.
  std::string_view part;
};

// Why Windows cannot hold the file or folder name `component` (one
// component of a path, holding no separator), or nothing when it can. A
// control character is reported first, then a reserved character, then the
// end of the name, then a device name.
[[nodiscard]] std::optional<WindowsNameProblem> windows_name_problem(std::string_view component);

// The first component of `path` (split at "/" and "\") that Windows cannot
// hold, with its problem; "." and ".." components are skipped.
struct WindowsPathProblem {
  std::string_view component;
  WindowsNameProblem problem;
};
[[nodiscard]] std::optional<WindowsPathProblem> windows_path_problem(std::string_view path);

// The problem as a phrase about its component: "nul.txt names the device
// nul", "a. ends in a dot", "a  ends in a space", "a\tb holds a control
// character", "a:b holds the character :". Control characters written out
// (escape_controls).
[[nodiscard]] std::string describe_windows_path_problem(const WindowsPathProblem& problem);

}  // namespace quellan
