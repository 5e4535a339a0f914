/*
 * Converts between UTF-8 and UTF-16 by calling the Windows converter twice: first without a buffer
 * to learn the length, then into a string of exactly that length.
 */
#include "install/utf16_windows.hpp"

#include <windows.h>

#include <climits>

namespace quellan {

std::optional<std::wstring> to_utf16(std::string_view text) {
  // Empty text is valid, but the converter returns 0 for a zero length, which the check below
  // would take for malformed input.
  if (text.empty()) return std::wstring();
  if (text.size() > INT_MAX) return std::nullopt;
  const int in_size = static_cast<int>(text.size());
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), in_size, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), in_size, wide.data(), size) != size) {
    return std::nullopt;
  }
  return wide;
}

std::string to_utf8(std::wstring_view text) {
  // Text too long for an int length also gives an empty string.
  if (text.empty() || text.size() > INT_MAX) return std::string();
  const int in_size = static_cast<int>(text.size());
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), in_size, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), in_size, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

}  // namespace quellan
