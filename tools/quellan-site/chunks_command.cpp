// quellan-site chunks FILE: the file's cuts, one line each, in order:
// "OFFSET LENGTH ID".
#include <cinttypes>
#include <cstdio>
#include <string>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/chunk/fastcdc.hpp"
#include "commands.hpp"
#include "file_reading.hpp"
#include "tool_output.hpp"

namespace quellan::site {

int run_chunks(Args args) {
  if (args.size() != 1) return usage_error(CHUNKS_COMMAND);
  const std::string path(args[0]);
  Result<FileBytes> file = FileBytes::open(path);
  if (!file) return report_failure(file.error());

  const std::span<const std::uint8_t> bytes = file->bytes();
  for (const ChunkCut cut : split_chunks(bytes)) {
    const std::string id = chunk_id(bytes.subspan(cut.offset, cut.length));
    std::printf("%" PRIu64 " %" PRIu64 " %s\n", cut.offset, cut.length, id.c_str());
  }
  return finish_output();
}

}  // namespace quellan::site
