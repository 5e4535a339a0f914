#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "app/startup_failure.hpp"
#include "install/utf16_windows.hpp"

namespace quellan {

void report_startup_failure(const EngineError& error) {
  const std::string text = startup_failure_text(error);
  std::fputs(text.c_str(), stderr);  // for a console that started the launcher
  std::string_view shown = text;
  shown.remove_suffix(1);  // the line feed
  // An error's text is well-formed UTF-8 (its links write broken bytes out).
  const std::wstring wide = to_utf16(shown).value_or(L"Error");
  ::MessageBoxW(nullptr, wide.c_str(), L"Quellan", MB_OK | MB_ICONERROR);
}

}  // namespace quellan
