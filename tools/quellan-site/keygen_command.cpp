// quellan-site keygen --out KEYFILE: makes a new release signing key (see
// signing_key.hpp) and prints its public key, "ed25519:BASE64", as the one
// line on standard output: the text the launcher's build setting
// QUELLAN_RELEASE_KEYS and `--trusted-key` take.
#include <array>
#include <cstdio>
#include <string>

#include "commands.hpp"
#include "options.hpp"
#include "signing_key.hpp"
#include "tool_output.hpp"
#include "patch/src/path_safety.hpp"

namespace quellan::site {

namespace {

constexpr std::array<OptionRule, 1> OPTIONS = {{{"--out", true}}};

}  // namespace

int run_keygen(Args args) {
  Result<ParsedOptions> options = parse_options(args, OPTIONS);
  if (!options) return usage_error(KEYGEN_COMMAND, render_error(options.error()));
  if (!options->positionals().empty()) {
    return usage_error(KEYGEN_COMMAND,
                       "unexpected argument " + std::string(options->positionals().front()));
  }
  const auto out = options->value("--out");
  if (!out) return usage_error(KEYGEN_COMMAND, "missing option --out");
  if (out->empty()) return usage_error(KEYGEN_COMMAND, "--out needs a file name");

  Result<PublicKey> key = create_key_file(path_from_utf8(*out));
  if (!key) return report_failure(key.error());
  std::printf("%s\n", public_key_text(*key).c_str());
  return finish_output();
}

}  // namespace quellan::site
