/*
 * Looks up a command's help text in a table built at compile time, by comparing the given name
 * with each row in turn. The rows hold views of string literals, so a lookup allocates nothing and
 * its result stays valid for the whole run. The names here are spelled separately from those in
 * the Command constants of commands.hpp, and the compiler does not compare the two: a command
 * added or renamed there needs the same change here, or its lookup comes back empty. The same goes
 * for options, which the usage strings there list a second time.
 */
#include "command_help.hpp"

#include <array>
#include <utility>

namespace quellan::site {

namespace {

using Help = std::pair<std::string_view, std::string_view>;

// One row per command: its name, then a sentence on what it does and one
// line per option.
constexpr auto HELP = std::to_array<Help>({
    {"publish",
     "Publishes one release of a game for one platform into a site.\n"
     "  --game DIR             the game's folder; every regular file below it is published\n"
     "  --launcher FILE        the launcher program, published under its file name\n"
     "  --executable RELPATH   the game's program, a path below --game\n"
     "  --platform ID          linux-x86_64 (default) or windows-x86_64\n"
     "  --version TEXT         the release's label (default: the time of the publish, UTC)\n"
     "  --level N              zstd level of new chunks, 1 to the library's highest (default 9)\n"
     "  --out SITE             the site folder, created when missing\n"
     "  --signing-key KEYFILE  signs the release with this key (made by keygen)\n"
     "  --expires-in DAYS      the signature expires after DAYS days (1 to 3650)\n"
     "  --no-expiry            the signature never expires\n"
     "  --unsigned             publish without a signature over a signed site\n"
     "  --json                 print one line of JSON instead of the report\n"},
    {"sign",
     "Signs the manifests a site holds again, without publishing: renews an expiry,\n"
     "moves to a new key, or signs a release published unsigned.\n"
     "  --out SITE             the site folder\n"
     "  --signing-key KEYFILE  the release key to sign with\n"
     "  --platform ID          only this platform's manifest (default: every platform's)\n"
     "  --expires-in DAYS      the new signature expires after DAYS days (1 to 3650)\n"
     "  --no-expiry            the new signature never expires\n"
     "  --trusted-key KEY      also sign again a manifest signed by KEY (repeatable)\n"
     "  --trust-unsigned       also sign a manifest with no valid signature by a known key\n"},
    {"keygen",
     "Makes a new release signing key (readable by its owner only) and prints its public key.\n"
     "  --out KEYFILE          where the key goes; an existing file is never replaced\n"},
    {"pubkey",
     "Prints the public key of an existing release key file, as keygen printed it.\n"
     "  KEYFILE                the key file; it must be readable by its owner only\n"},
    {"verify",
     "Checks a site as a launcher uses it: every manifest, chunk and file, and with\n"
     "trusted keys every manifest's signature. Prints every problem; exit 1 if any.\n"
     "  SITE                   the site folder\n"
     "  --platform ID          only this platform's manifest\n"
     "  --trusted-key KEY      demand a valid signature by KEY (repeatable)\n"
     "  --json                 print one line of JSON instead of the summary\n"},
    {"gc",
     "Removes the chunks no kept release names, older release copies, their\n"
     "signatures and temporary files.\n"
     "  SITE                   the site folder\n"
     "  --keep N               releases kept per platform, the current one included (default 2)\n"
     "  --dry-run              only say what would be removed\n"
     "  --json                 print one line of JSON instead of the list and summary\n"},
    {"diff",
     "What a player on release OLD downloads for release NEW.\n"
     "  OLD NEW                each a manifest file or a site folder\n"
     "  --platform ID          the manifest read from a site folder (default linux-x86_64)\n"
     "  --json                 print one line of JSON instead of the list and summary\n"},
    {"serve",
     "A small static web server for a site on this machine; prints the URL to give the launcher.\n"
     "  SITE                   the site folder\n"
     "  --port N               the port (default 8080; 0: any free port)\n"
     "  --bind ADDR            the address to listen on (default 127.0.0.1)\n"},
    {"promote",
     "Makes a kept release the current one again under a new release number, so that\n"
     "launchers take it (a rollback is promoting an earlier release). Its label gets\n"
     "\" (release NEW, promoted from release N)\".\n"
     "  SITE                   the site folder\n"
     "  --release N            the kept release to promote (a copy in releases/ or the current one)\n"
     "  --platform ID          linux-x86_64 (default) or windows-x86_64\n"
     "  --signing-key KEYFILE  signs the promoted release with this key\n"
     "  --expires-in DAYS      the signature expires after DAYS days (1 to 3650)\n"
     "  --no-expiry            the signature never expires\n"
     "  --unsigned             promote without a signature\n"
     "  --json                 print one line of JSON instead of the report\n"},
    {"push",
     "Puts a site into S3-protocol object storage: chunks first, manifests last.\n"
     "Credentials come from AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY.\n"
     "  SITE                   the site folder\n"
     "  s3://BUCKET[/PREFIX]   where the site goes\n"
     "  --endpoint URL         the storage's URL (default: AWS S3 for the region)\n"
     "  --region R             the region to sign for (default: AWS_REGION or AWS_DEFAULT_REGION, else us-east-1)\n"
     "  --delete               then remove what gc --keep N would remove\n"
     "  --keep N               releases --delete keeps per platform (default 2)\n"
     "  --dry-run              list the bucket, then only say what would be sent and removed\n"
     "  --json                 print one line of JSON instead of the report\n"},
    {"check-manifest",
     "Prints \"ok\" when FILE parses as a manifest, else the reader's message (exit 1).\n"},
    {"chunks", "Prints FILE's chunks, one line each: OFFSET LENGTH ID.\n"},
    {"hash", "Prints the BLAKE3 hash of FILE's bytes, as a chunk id.\n"},
});

}  // namespace

// The returned view points into the table's literals and not into `name`, so the caller may drop
// or change its argument afterwards. Nothing is written here and the table is constant, so calls
// need no setup and may run at the same time. The text carries its own line breaks, the last one
// included; a caller that adds another gets a blank line.
std::string_view command_help(std::string_view name) {
  // A linear scan is enough for a table this short, and it leaves the rows free to stand in any
  // order. "gc", for example, is compared with publish, sign, keygen, pubkey and verify before its
  // own row, the sixth, matches. Binding by reference avoids copying each pair.
  for (const auto& [command, help] : HELP) {
    // The whole name must match, case included: "chunk" or "Chunks" does not find "chunks". The
    // first match wins, so a second row under the same name would never be reached.
    if (command == name) return help;
  }
  // This default view has a null data() as well as size 0, unlike a view of the literal "". Test
  // it with empty() and print it by its length; handing data() to a "%s" would be undefined for an
  // unknown name.
  return {};
}

}  // namespace quellan::site
