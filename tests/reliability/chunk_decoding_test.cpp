// Chunk payloads whose content ends exactly where the decoder's output steps
// end: the largest chunk (MAX_CHUNK_SIZE, a whole number of steps) is common,
// since the chunker cuts there in any stretch without a cut point, such as a
// run of zeros.
#include <zstd.h>

#include <gtest/gtest.h>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/chunk/fastcdc.hpp"
#include "install/chunk_download.hpp"
#include "files/decompress.hpp"
#include "seeded_bytes.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

using testing::Bytes;

struct StepCase {
  const char* name;
  Bytes content;
};

const std::size_t STEP = ZSTD_DStreamOutSize();

const StepCase STEP_CASES[] = {
    {"OneStep", testing::seeded_bytes(STEP, 1)},
    {"TwoSteps", testing::seeded_bytes(2 * STEP, 2)},
    {"LargestChunkOfNoise", testing::seeded_bytes(MAX_CHUNK_SIZE, 3)},
    {"LargestChunkOfZeros", Bytes(MAX_CHUNK_SIZE, 0)},
};

void PrintTo(const StepCase& row, std::ostream* out) { *out << row.name; }

class ContentOfWholeOutputSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(ContentOfWholeOutputSteps, DecodesAndVerifies) {
  const Bytes& content = GetParam().content;
  const Bytes payload = testing::zstd_frame(content);
  for (const std::uint64_t limit : {content.size(), content.size() + 1, content.size() * 2}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    auto decoded = decompress(payload, limit);
    ASSERT_TRUE(decoded.ok()) << render_error(decoded.error());
    EXPECT_TRUE(*decoded == content);
  }
  DecodeBuffer buffer;
  auto verified = decode_chunk(payload, ChunkRef{chunk_id(content), content.size()}, buffer);
  ASSERT_TRUE(verified.ok()) << render_error(verified.error());
  EXPECT_TRUE(Bytes(verified->begin(), verified->end()) == content);
}

INSTANTIATE_TEST_SUITE_P(ChunkDecoding, ContentOfWholeOutputSteps, ::testing::ValuesIn(STEP_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quellan
