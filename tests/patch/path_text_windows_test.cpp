#include "patch/src/path_text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quellan {
namespace {

// Windows allows a name that is not valid UTF-16; showing it must not fail
// (std::filesystem's own conversion throws on it).
TEST(PathText, UnpairedSurrogateBecomesTheReplacementCharacter) {
  struct Row {
    std::wstring name;
    std::string text;
  };
  const Row rows[] = {
      {std::wstring(L"a") + wchar_t(0xD800) + L"b", "a\xef\xbf\xbd" "b"},  // lone high surrogate
      {std::wstring(L"a") + wchar_t(0xDC00), "a\xef\xbf\xbd"},             // lone low surrogate
  };
  for (const Row& row : rows) {
    EXPECT_EQ(path_text(std::filesystem::path(row.name)), row.text);
  }
}

}  // namespace
}  // namespace quellan
