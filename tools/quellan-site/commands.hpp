// The subcommands of quellan-site. Each takes the arguments after its name
// and returns the process exit status: 0 success, 1 failure, 2 bad usage.
#pragma once

#include <span>
#include <string_view>

namespace quellan::site {

using Args = std::span<const std::string_view>;

struct Command {
  std::string_view name;
  std::string_view usage;  // arguments, shown after "quellan-site NAME"
  int (*run)(Args args);
};

// Prints "usage: quellan-site NAME USAGE" on standard error and returns 2.
int usage_error(const Command& command);
// Prints "quellan-site: {problem}", then the usage line, and returns 2.
int usage_error(const Command& command, std::string_view problem);

// One row of the dispatch table per subcommand, each run in its own file.
int run_chunks(Args args);
inline constexpr Command CHUNKS_COMMAND{"chunks", "FILE", run_chunks};
int run_hash(Args args);
inline constexpr Command HASH_COMMAND{"hash", "FILE", run_hash};
// check-manifest FILE: "ok" and 0 when FILE parses as a manifest, else the
// reader's message and 1.
int run_check_manifest(Args args);
inline constexpr Command CHECK_MANIFEST_COMMAND{"check-manifest", "FILE", run_check_manifest};
// publish: one release of a game for one platform into a site.
int run_publish(Args args);
inline constexpr Command PUBLISH_COMMAND{
    "publish",
    "--game DIR --launcher FILE --executable RELPATH [--platform ID] [--version TEXT] "
    "[--level N] --out SITE [--signing-key KEYFILE (--expires-in DAYS | --no-expiry) | --unsigned] "
    "[--json]",
    run_publish};
// keygen: a new release signing key, its public key printed.
int run_keygen(Args args);
inline constexpr Command KEYGEN_COMMAND{"keygen", "--out KEYFILE", run_keygen};
// sign: signs the manifests a site holds again, without publishing.
int run_sign(Args args);
inline constexpr Command SIGN_COMMAND{
    "sign",
    "--out SITE --signing-key KEYFILE [--platform ID] [--expires-in DAYS | --no-expiry] "
    "[--trusted-key KEY]... [--trust-unsigned]",
    run_sign};
// verify: every manifest of a site parses and every file can be assembled
// from its chunks, and with trusted keys every manifest is signed by one of
// them; reports every problem.
int run_verify(Args args);
inline constexpr Command VERIFY_COMMAND{"verify", "SITE [--platform ID] [--trusted-key KEY]... [--json]",
                                        run_verify};
// gc: removes the chunks none of the last releases names, older release
// copies, the signatures of manifests that are not kept, and temporary
// (".part") files.
int run_gc(Args args);
inline constexpr Command GC_COMMAND{"gc", "SITE [--keep N] [--dry-run] [--json]", run_gc};
// diff: what a player on one release downloads for another.
int run_diff(Args args);
inline constexpr Command DIFF_COMMAND{"diff", "OLD NEW [--platform ID] [--json]", run_diff};
// serve: a static web server for a site on this machine.
int run_serve(Args args);
inline constexpr Command SERVE_COMMAND{"serve", "SITE [--port N] [--bind ADDR]", run_serve};
// promote: a kept release made the current one again under a new number.
int run_promote(Args args);
inline constexpr Command PROMOTE_COMMAND{
    "promote",
    "SITE --release N [--platform ID] (--signing-key KEYFILE (--expires-in DAYS | --no-expiry) | "
    "--unsigned) [--json]",
    run_promote};
// pubkey: the public key of an existing key file.
int run_pubkey(Args args);
inline constexpr Command PUBKEY_COMMAND{"pubkey", "KEYFILE", run_pubkey};

// push: puts a site into S3-protocol object storage, chunks first and
// manifests last, then with --delete removes what gc --keep N would.
int run_push(Args args);
inline constexpr Command PUSH_COMMAND{
    "push",
    "SITE s3://BUCKET[/PREFIX] [--endpoint URL] [--region R] [--delete [--keep N]] [--dry-run] [--json]",
    run_push};

}  // namespace quellan::site
