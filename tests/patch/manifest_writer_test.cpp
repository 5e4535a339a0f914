// write_manifest: the publisher's JSON form, and that the reader takes back
// exactly what the writer wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "patch/src/manifest_json.hpp"
#include "patch/src/manifest_writer.hpp"

namespace quellan {
namespace {

TEST(WriteManifest, ObjectFormWithFieldsInDeclarationOrder) {
  const Manifest manifest{
      "2024.1",
      FileEntry{"quellan.exe", "aa", 5, true, {ChunkRef{"aa", 5}}},
      {FileEntry{"data/a.pak", "bb", 7, false, {ChunkRef{"c1", 3}, ChunkRef{"c2", 4}}},
       FileEntry{"empty", "cc", 0, false, {}}},
      "data/a.pak",
  };
  // The whole text is compared, so spacing, key order and the empty list written for an entry
  // without chunks are all fixed. A change to the writer's layout has to be matched here.
  EXPECT_EQ(write_manifest(manifest),
            R"({"version":"2024.1",)"
            R"("launcher":{"path":"quellan.exe","hash":"aa","size":5,"executable":true,"chunks":[{"hash":"aa","size":5}]},)"
            R"("game":[{"path":"data/a.pak","hash":"bb","size":7,"executable":false,"chunks":[{"hash":"c1","size":3},{"hash":"c2","size":4}]},)"
            R"({"path":"empty","hash":"cc","size":0,"executable":false,"chunks":[]}],)"
            R"("executable":"data/a.pak"})");
}

TEST(WriteManifest, EscapesWhatJsonStringsCannotHoldAsIs) {
  Manifest manifest;
  // The explicit length of 18 bytes keeps what follows the embedded NUL, where a plain literal
  // would end after 0x7F. The last character counts as two bytes, and an edited text needs a new
  // count.
  manifest.version = std::string("q\"b\\s/\n\r\t\b\f\x01\x1F\x7F\0 \xC3\xA9", 18);
  const std::string written = write_manifest(manifest);
  // The slash, 0x7F and the two-byte UTF-8 character pass through raw. Control characters without
  // a short escape take the four-digit form with lowercase hex.
  const std::string expected_start =
      "{\"version\":\"q\\\"b\\\\s/\\n\\r\\t\\b\\f\\u0001\\u001f\x7F\\u0000 \xC3\xA9\",\"launcher\"";
  EXPECT_EQ(written.substr(0, expected_start.size()), expected_start);
  Result<Manifest> back = parse_manifest(written);
  ASSERT_TRUE(back.ok()) << render_error(back.error());
  EXPECT_EQ(back->version, manifest.version);
}

// Texts drawn from every kind of character the writer treats differently.
std::string random_text(std::mt19937_64& random) {
  // No value lies in 0xD800 to 0xDFFF, because surrogates have no valid UTF-8 form. 0x7F, 0xFFFF
  // and 0x10FFFF are the last values that take one, three and four bytes.
  static const char32_t POOL[] = {U'a', U'Z', U'0', U' ', U'/', U'.', U'"', U'\\', U'\n', U'\t',
                                  U'\0', 0x01, 0x1F, 0x7F, 0xE9, 0x301, 0x20AC, 0xE000,
                                  0xFFFF, 0x1F600, 0x10FFFF};
  std::string out;
  const std::size_t length = random() % 12;
  for (std::size_t i = 0; i < length; ++i) {
    const char32_t c = POOL[random() % std::size(POOL)];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // For 0xE9 the high bits give 0xC3 and the low six give 0xA9. The longer branches split the
      // same way: 0x20AC becomes E2 82 AC and 0x1F600 becomes F0 9F 98 80.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

FileEntry random_entry(std::mt19937_64& random) {
  // The last value is the largest 64-bit one. It would come back changed if a size passed through
  // a double, which holds every integer exactly only up to 2^53.
  static const std::uint64_t SIZES[] = {0, 1, 262'144, 4'294'967'296, 18'446'744'073'709'551'615u};
  // Braced initialisers run left to right, so the draws keep a fixed order. The entry's size is
  // drawn apart from its chunks' sizes and need not equal their sum, so the reader has to accept
  // such entries.
  FileEntry entry{random_text(random), random_text(random), SIZES[random() % std::size(SIZES)],
                  random() % 2 == 0, {}};
  const std::size_t chunks = random() % 4;
  for (std::size_t i = 0; i < chunks; ++i) {
    entry.chunks.push_back(ChunkRef{random_text(random), SIZES[random() % std::size(SIZES)]});
  }
  return entry;
}

TEST(WriteManifest, ParsesBackToTheSameManifest) {
  // The standard fixes this engine's output, and the draws use % instead of library distributions,
  // whose results may differ, so a failing round can be repeated.
  std::mt19937_64 random(20240501);
  for (int round = 0; round < 200; ++round) {
    Manifest manifest{random_text(random), random_entry(random), {}, random_text(random)};
    const std::size_t files = random() % 5;
    for (std::size_t i = 0; i < files; ++i) manifest.game.push_back(random_entry(random));

    const std::string written = write_manifest(manifest);
    SCOPED_TRACE(written);
    Result<Manifest> back = parse_manifest(written);
    ASSERT_TRUE(back.ok()) << render_error(back.error());
    EXPECT_EQ(*back, manifest);
  }
}

}  // namespace
}  // namespace quellan
