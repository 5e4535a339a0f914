// quellan-site chunks FILE: the file's cuts, one line each, in order:
// "OFFSET LENGTH ID".
#include <cinttypes>
#include <cstdio>
#include <string>

#include "commands.hpp"
#include "files/file_chunker.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "tool_output.hpp"
#include "patch/src/path_safety.hpp"

namespace quellan::site {

int run_chunks(Args args) {
  if (args.size() != 1) return usage_error(CHUNKS_COMMAND);
  const std::string path(args[0]);
  // Opening the file and reading each chunk share this context, so a failure at either point names
  // the path the user typed.
  const auto cannot_read = [&] { return "cannot read " + path; };
  Result<FileChunker> chunker = add_context(FileChunker::open(path_from_utf8(path)), cannot_read);
  if (!chunker) return report_failure(chunker.error());

  std::uint64_t offset = 0;
  // An empty span ends the loop, so an empty file prints no cuts and still ends through
  // finish_output(). A failure midway leaves the cuts already printed.
  for (;;) {
    const Result<std::span<const std::uint8_t>> bytes = add_context(chunker->next(), cannot_read);
    if (!bytes) return report_failure(bytes.error());
    if (bytes->empty()) break;
    const std::string id = chunk_id(*bytes);
    std::printf("%" PRIu64 " %zu %s\n", offset, bytes->size(), id.c_str());
    // Lengths 300 and 200 print offsets 0 and 300.
    offset += bytes->size();
  }
  return finish_output();
}

}  // namespace quellan::site
