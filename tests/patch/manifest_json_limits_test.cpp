// parse_manifest and the count limits: a list at its limit is read, one
// element more is refused on the comma before it, so that a huge document is
// never held in memory whole. Documents are generated from tiny elements.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "patch/src/manifest_json.hpp"
#include "patch/src/manifest_limits.hpp"

namespace quellan {
namespace {

constexpr std::string_view CHUNK = R"(["",1])";
constexpr std::string_view EMPTY_FILE = R"(["f","",0,false,[]])";

// Appends `element` to the list being built in `out` ("[" so far, or more).
void append(std::string& out, std::string_view element) {
  if (out.size() > 1) out += ',';
  out += element;
}

std::string file_of(std::size_t chunks) {
  std::string list = "[";
  list.reserve(chunks * (CHUNK.size() + 1) + 2);
  for (std::size_t i = 0; i < chunks; ++i) append(list, CHUNK);
  return R"(["f","",)" + std::to_string(chunks) + ",false," + list + "]]";
}

// A manifest whose game lists files of these chunk counts, then
// `empty_files` files without chunks.
std::string manifest_of(const std::vector<std::size_t>& chunk_counts, std::size_t empty_files = 0) {
  std::string game = "[";
  for (std::size_t chunks : chunk_counts) append(game, file_of(chunks));
  for (std::size_t i = 0; i < empty_files; ++i) append(game, EMPTY_FILE);
  game += ']';
  return R"({"version":"1","launcher":["l","",0,false,[]],"executable":"f","game":)" + game + "}";
}

struct LimitCase {
  const char* name;
  std::size_t limit;
  // The document whose limited list has `count` elements, the last element
  // of the document's last list being the list's last one.
  std::string (*document)(std::size_t count);
  std::string_view element;  // as written in the document
  std::string message;       // the refusal past the limit, without its position
};

void PrintTo(const LimitCase& row, std::ostream* out) { *out << row.name; }

const std::size_t FILE_CHUNKS = MANIFEST_LIMITS.file_chunks;

const LimitCase LIMIT_CASES[] = {
    {"GameFiles", MANIFEST_LIMITS.game_files,
     [](std::size_t count) { return manifest_of({}, count); }, EMPTY_FILE,
     "more than " + std::to_string(MANIFEST_LIMITS.game_files) + " game files in the manifest"},
    {"ChunksInOneFile", FILE_CHUNKS, [](std::size_t count) { return manifest_of({count}); }, CHUNK,
     "more than " + std::to_string(FILE_CHUNKS) + " chunks in one file"},
    // Spread over files that each stay within their own limit.
    {"ChunksInTheManifest", MANIFEST_LIMITS.manifest_chunks,
     [](std::size_t count) {
       return manifest_of({2, FILE_CHUNKS, FILE_CHUNKS, FILE_CHUNKS, count - 3 * FILE_CHUNKS - 2});
     },
     CHUNK, "more than " + std::to_string(MANIFEST_LIMITS.manifest_chunks) + " chunks in the manifest"},
};

class ParseManifestLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(ParseManifestLimit, ReadsTheLimitAndRefusesOneMoreOnTheCommaBeforeIt) {
  const LimitCase& row = GetParam();
  {
    const Result<Manifest> read = parse_manifest(row.document(row.limit));
    EXPECT_TRUE(read.ok()) << render_error(read.error());
  }

  const std::string past = row.document(row.limit + 1);
  const Result<Manifest> refused = parse_manifest(past);
  ASSERT_FALSE(refused.ok());
  // The document is one line; columns count from 1.
  std::string comma_and_element(",");
  comma_and_element.append(row.element);
  const std::size_t comma = past.rfind(comma_and_element);
  EXPECT_EQ(render_error(refused.error()),
            row.message + " at line 1 column " + std::to_string(comma + 1));
}

INSTANTIATE_TEST_SUITE_P(Table, ParseManifestLimit, testing::ValuesIn(LIMIT_CASES),
                         [](const testing::TestParamInfo<LimitCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace quellan
