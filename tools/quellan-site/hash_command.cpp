// quellan-site hash FILE: the chunk id of the file's whole content.
#include <cstdio>
#include <string>

#include "commands.hpp"
#include "files/file_reader.hpp"
#include "patch/src/path_safety.hpp"
#include "tool_output.hpp"

namespace quellan::site {

int run_hash(Args args) {
  if (args.size() != 1) return usage_error(HASH_COMMAND);
  const std::string path(args[0]);
  const Result<std::string> id = add_context(hash_file(path_from_utf8(path)), [&] { return "cannot read " + path; });
  if (!id) return report_failure(id.error());
  std::printf("%s\n", id->c_str());
  return finish_output();
}

}  // namespace quellan::site
