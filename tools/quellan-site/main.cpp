// quellan-site: the publisher's tool. Dispatches to one subcommand.
// "--help" alone prints the usage and the commands, after a subcommand's name
// its usage and what each option does, on standard output and "--version" prints "quellan-site VERSION"; both exit 0. Anything
// else that is no subcommand prints the usage on standard error (after
// "quellan-site: unknown command NAME" for a word that names none) and exits 2.
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.hpp"
#include "command_help.hpp"
#include "commands.hpp"
#include "patch/src/escape_controls.hpp"
#include "quellan/build_settings.hpp"
#include "tool_console.hpp"

namespace quellan::site {

namespace {

// Each subcommand lives in its own file; add one row here per subcommand.
constexpr auto COMMANDS = std::to_array<Command>({
    PUBLISH_COMMAND,
    SIGN_COMMAND,
    KEYGEN_COMMAND,
    VERIFY_COMMAND,
    GC_COMMAND,
    DIFF_COMMAND,
    SERVE_COMMAND,
    PUSH_COMMAND,
    CHECK_MANIFEST_COMMAND,
    CHUNKS_COMMAND,
    HASH_COMMAND,
    PROMOTE_COMMAND,
    PUBKEY_COMMAND,
});

void print_usage(std::FILE* out) {
  std::fprintf(out, "usage: quellan-site COMMAND [ARGS]\n       quellan-site --help | --version\ncommands:\n");
  for (const Command& command : COMMANDS) {
    std::fprintf(out, "  %.*s %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                 static_cast<int>(command.usage.size()), command.usage.data());
  }
}

void print_command_usage(std::FILE* out, const Command& command) {
  std::fprintf(out, "usage: quellan-site %.*s %.*s\n", static_cast<int>(command.name.size()),
               command.name.data(), static_cast<int>(command.usage.size()), command.usage.data());
}

// Standard output's fate decides the status of --help and --version too.
int finish_stdout() { return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1; }

}  // namespace

int usage_error(const Command& command) {
  print_command_usage(stderr, command);
  return 2;
}

int usage_error(const Command& command, std::string_view problem) {
  std::fprintf(stderr, "quellan-site: %.*s\n", static_cast<int>(problem.size()), problem.data());
  return usage_error(command);
}

}  // namespace quellan::site

int main(int argc, char** argv) {
  using namespace quellan::site;
  const quellan::tools::Utf8Console console;
  const std::vector<std::string> arguments = utf8_arguments(argc, argv);
  std::vector<std::string_view> args(arguments.begin(), arguments.end());
  if (args.size() == 1 && args.front() == "--help") {
    print_usage(stdout);
    return finish_stdout();
  }
  if (args.size() == 1 && args.front() == "--version") {
    std::printf("quellan-site %.*s\n", static_cast<int>(quellan::VERSION.size()), quellan::VERSION.data());
    return finish_stdout();
  }
  for (const Command& command : COMMANDS) {
    if (args.empty() || command.name != args.front()) continue;
    if (args.size() == 2 && args[1] == "--help") {
      print_command_usage(stdout, command);
      std::fputs(std::string(command_help(command.name)).c_str(), stdout);
      return finish_stdout();
    }
    return command.run(Args(args).subspan(1));
  }
  if (!args.empty() && !args.front().starts_with("-")) {
    std::fprintf(stderr, "quellan-site: unknown command %s\n", quellan::escape_controls(args.front()).c_str());
  }
  print_usage(stderr);
  return 2;
}
