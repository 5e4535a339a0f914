#include "patch/src/path_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "patch/src/path_safety.hpp"

namespace quellan {
namespace {

// UTF-8 text made into a path and shown again is the same text, on every
// platform (on Windows the path holds UTF-16 in between).
TEST(PathText, GivesBackTheUtf8APathWasMadeFrom) {
  const std::string texts[] = {
      "",
      "game/bin/game.exe",
      "Zo\xc3\xab",                                  // two-byte sequence
      "\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87/\xe6\x97\xa5",  // Cyrillic, then CJK
      "\xf0\x9f\x8e\xae.pak",                        // outside the BMP: a surrogate pair on Windows
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(path_text(path_from_utf8(text)), text);
  }
}

}  // namespace
}  // namespace quellan
