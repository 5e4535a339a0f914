#include "files/os_error.hpp"

#include <windows.h>

#include "files/nt_files_windows.hpp"

namespace quellan {

std::string system_message(int errnum) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(errnum), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "Unknown error";
  std::string message = nt::utf8(std::wstring_view(text, length));
  ::LocalFree(text);
  // One line for the player: a text the system broke over lines is joined.
  for (char& c : message) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return message.empty() ? std::string("Unknown error") : message;
}

EngineError out_of_memory() { return os_error(ERROR_NOT_ENOUGH_MEMORY); }

}  // namespace quellan
