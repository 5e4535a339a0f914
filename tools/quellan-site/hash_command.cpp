// quellan-site hash FILE: the chunk id of the file's whole content.
#include <cstdio>
#include <string>

#include "commands.hpp"
#include "file_reading.hpp"
#include "tool_output.hpp"

namespace quellan::site {

int run_hash(Args args) {
  if (args.size() != 1) return usage_error(HASH_COMMAND);
  const Result<std::string> id = hash_file(std::string(args[0]));
  if (!id) return report_failure(id.error());
  std::printf("%s\n", id->c_str());
  return finish_output();
}

}  // namespace quellan::site
