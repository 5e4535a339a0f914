#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "app/startup_failure.hpp"

namespace quellan {
namespace {

// UTF-16 for the message box. Unlike to_utf16, a byte that is not UTF-8 (a
// driver's text in another code page) becomes U+FFFD instead of losing the
// whole message.
std::wstring lenient_utf16(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int wide_length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_length > 0 ? wide_length : 0), L'\0');
  if (wide_length > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), wide_length);
  return wide;
}

}  // namespace

void report_startup_failure(const EngineError& error) {
  const std::string text = startup_failure_text(error);
  std::fputs(text.c_str(), stderr);  // for a console that started the launcher
  std::string_view shown = text;
  shown.remove_suffix(1);  // the line feed
  ::MessageBoxW(nullptr, lenient_utf16(shown).c_str(), L"Quellan", MB_OK | MB_ICONERROR);
}

}  // namespace quellan
