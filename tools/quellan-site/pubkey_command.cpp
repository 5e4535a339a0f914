// quellan-site pubkey KEYFILE: prints the public key of an existing release
// key, "ed25519:BASE64", as keygen printed it when it made the key. The key
// file is read under the signing rules (signing_key.hpp): a key open to
// others is refused here too.
#include <cstdio>
#include <string>

#include "commands.hpp"
#include "patch/src/path_safety.hpp"
#include "patch/src/signature/ed25519.hpp"
#include "signing_key.hpp"
#include "tool_output.hpp"

namespace quellan::site {

int run_pubkey(Args args) {
  if (args.size() != 1 || args.front().starts_with("--")) return usage_error(PUBKEY_COMMAND);
  Result<PrivateKey> key = load_signing_key(path_from_utf8(args.front()));
  if (!key) return report_failure(key.error());
  Result<PublicKey> public_key = key->public_key();
  if (!public_key) return report_failure(public_key.error());
  std::printf("%s\n", public_key_text(*public_key).c_str());
  return finish_output();
}

}  // namespace quellan::site
