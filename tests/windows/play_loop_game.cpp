// The game of the play-loop window test under Wine: it writes its working
// folder and then each of its arguments as the C runtime split its command
// line (wmain's argv), one a line in UTF-8, to the file the environment
// variable QUELLAN_TEST_RECORD names, through a ".part" file renamed into
// place, so that a complete record is the marker that the game ran.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        nullptr);
  return out;
}

std::wstring working_folder() {
  std::wstring folder(::GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  return folder;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* record = ::_wgetenv(L"QUELLAN_TEST_RECORD");
  if (record == nullptr || *record == L'\0') {
    std::fputs("QUELLAN_TEST_RECORD is not set\n", stderr);
    return 2;
  }
  std::string text = utf8(working_folder()) + "\n";
  for (int i = 1; i < argc; ++i) text += utf8(argv[i]) + "\n";

  const std::wstring part = std::wstring(record) + L".part";
  FILE* file = ::_wfopen(part.c_str(), L"wb");
  if (file == nullptr) return 1;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) return 1;
  return ::MoveFileExW(part.c_str(), record, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
