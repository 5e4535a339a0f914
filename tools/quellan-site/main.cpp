// quellan-site: the publisher's tool. Dispatches to one subcommand.
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"

namespace quellan::site {

namespace {

// Each subcommand lives in its own file; add one row here per subcommand.
constexpr auto COMMANDS = std::to_array<Command>({
    PUBLISH_COMMAND,
    SIGN_COMMAND,
    KEYGEN_COMMAND,
    VERIFY_COMMAND,
    GC_COMMAND,
    SERVE_COMMAND,
    CHECK_MANIFEST_COMMAND,
    CHUNKS_COMMAND,
    HASH_COMMAND,
});

int print_usage() {
  std::fprintf(stderr, "usage: quellan-site COMMAND [ARGS]\ncommands:\n");
  for (const Command& command : COMMANDS) {
    std::fprintf(stderr, "  %.*s %.*s\n", static_cast<int>(command.name.size()),
                 command.name.data(), static_cast<int>(command.usage.size()),
                 command.usage.data());
  }
  return 2;
}

}  // namespace

int usage_error(const Command& command) {
  std::fprintf(stderr, "usage: quellan-site %.*s %.*s\n", static_cast<int>(command.name.size()),
               command.name.data(), static_cast<int>(command.usage.size()),
               command.usage.data());
  return 2;
}

int usage_error(const Command& command, std::string_view problem) {
  std::fprintf(stderr, "quellan-site: %.*s\n", static_cast<int>(problem.size()), problem.data());
  return usage_error(command);
}

}  // namespace quellan::site

int main(int argc, char** argv) {
  using namespace quellan::site;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return print_usage();
  for (const Command& command : COMMANDS) {
    if (command.name == args.front()) return command.run(Args(args).subspan(1));
  }
  return print_usage();
}
