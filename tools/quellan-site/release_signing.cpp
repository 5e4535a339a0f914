/*
 * Makes, stores and looks up the signatures of release manifests, and turns the expiry options of
 * a command into the time a signature carries. Signing only returns text, so a caller can sign
 * first and store the result with write_signature once that has succeeded. Storing and looking up
 * both name the file by the chunk_id of the manifest's exact bytes, so a manifest that differs in
 * one byte has another signature file. None of these functions takes the site lock.
 */
#include "release_signing.hpp"

#include <system_error>

#include "files/file_reader.hpp"
#include "files/os_error.hpp"
#include "files/write_atomic.hpp"
#include "options.hpp"
#include "patch/src/remote_layout.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/signature/manifest_signature.hpp"
#include "patch/src/signature/utc_time.hpp"
#include "site_paths.hpp"
#include "patch/src/path_text.hpp"

namespace quellan::site {

namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86'400;

}  // namespace

// Expiry options without a key are refused first; after that has_key doubles as `required`, so a
// key without either option is refused as well. With no key and no options there is no problem,
// and the result is empty.
std::optional<std::string> signing_options_problem(std::string_view command, bool has_key, bool expires_in,
                                                   bool no_expiry) {
  if ((expires_in || no_expiry) && !has_key) {
    return std::string(expires_in ? "--expires-in" : "--no-expiry") + " needs --signing-key";
  }
  return expiry_options_problem(command, expires_in, no_expiry, has_key);
}

// Counted from the time of signing, not of release, so publishing the same bytes again extends the
// expiry while the release time stays. With valid_for 86,400 and now 1,000,000 the result is
// 1,086,400; without valid_for it is empty, which means never.
std::optional<std::int64_t> expires_at(const ReleaseSigning& signing, std::int64_t now) {
  if (!signing.valid_for) return std::nullopt;
  return now + *signing.valid_for;
}

// Giving both options is a conflict whether or not one is required; giving neither is a problem
// only when `required` is set.
std::optional<std::string> expiry_options_problem(std::string_view command, bool expires_in,
                                                  bool no_expiry, bool required) {
  if (expires_in && no_expiry) return "--expires-in and --no-expiry exclude each other";
  if (required && !expires_in && !no_expiry) {
    return std::string(command) +
           " --signing-key needs --expires-in DAYS, or --no-expiry for a signature that never expires";
  }
  return std::nullopt;
}

// An absent option is a success holding an empty value, kept apart from the error for a bad
// number. The result is in seconds, the unit expires_at adds: "1" gives 86,400, and "0" is
// refused.
Result<std::optional<std::int64_t>> parse_expires_in(std::optional<std::string_view> days) {
  if (!days) return std::optional<std::int64_t>();
  const auto number = parse_whole_number(*days, 1, MAX_EXPIRY_DAYS);
  if (!number) {
    return EngineError::message("--expires-in must be a whole number of days from 1 to {}",
                                {std::to_string(MAX_EXPIRY_DAYS)});
  }
  return std::optional<std::int64_t>(static_cast<std::int64_t>(*number) * SECONDS_PER_DAY);
}

// released_at can be earlier than now: place_release passes the time from the existing signature
// when the same bytes are published again. It must pass the same `now` to expires_at for its
// report, or the reported expiry would differ from the signed one.
Result<std::string> sign_release(const ReleaseSigning& signing, std::span<const std::uint8_t> manifest,
                                 Platform platform, std::uint64_t release, std::int64_t released_at,
                                 std::int64_t now) {
  return sign_manifest(signing.key, manifest, platform,
                       {release, released_at, now, expires_at(signing, now)});
}

std::string expiry_text(std::optional<std::int64_t> expires_at) {
  return expires_at ? "expires at " + format_utc(*expires_at) : "never expires";
}

// A signature that is absent, unreadable or does not parse gives an empty value, which makes
// release_time fall back to the present time. Only a failure to form the path is an error.
Result<std::optional<SignatureFile>> read_signature(const std::filesystem::path& site, Platform platform,
                                                   std::span<const std::uint8_t> manifest) {
  // A signature file is a few hundred bytes; anything much longer is none.
  constexpr std::uint64_t SIGNATURE_LIMIT = 4096;
  Result<std::filesystem::path> path = signature_file(site, platform, chunk_id(manifest));
  if (!path) return std::move(path).error();
  std::error_code code;
  if (!std::filesystem::exists(*path, code) && !code) return std::optional<SignatureFile>();
  Result<std::vector<std::uint8_t>> bytes = read_whole_file(*path, SIGNATURE_LIMIT);
  if (!bytes) return std::optional<SignatureFile>();
  Result<SignatureFile> file =
      parse_signature_file(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!file) return std::optional<SignatureFile>();
  return std::optional<SignatureFile>(std::move(file).value());
}

Result<bool> current_manifest_is_signed(const std::filesystem::path& site, Platform platform) {
  const std::filesystem::path manifest = manifest_file(site, platform);
  std::error_code code;
  // exists also returns false when the check itself fails, so the code is tested too: only a
  // manifest known to be absent counts as unsigned here. Otherwise the read below goes ahead and
  // reports the cause.
  if (!std::filesystem::exists(manifest, code) && !code) return false;
  Result<std::vector<std::uint8_t>> bytes = read_whole_file(manifest, RESPONSE_BODY_LIMIT);
  if (!bytes) return std::move(bytes).error().with_context("cannot read " + path_text(manifest));
  // The manifest had to be read in full because its signature's name is the hash of its bytes. The
  // answer rests on that file being there; its contents are not parsed.
  Result<std::filesystem::path> path = signature_file(site, platform, chunk_id(*bytes));
  if (!path) return std::move(path).error();
  return std::filesystem::exists(*path, code);
}

// The same manifest bytes give the same path, so signing a release again replaces its earlier
// signature and leaves those of other releases alone.
Result<std::filesystem::path> write_signature(const std::filesystem::path& site, Platform platform,
                                              std::span<const std::uint8_t> manifest,
                                              std::string_view signature) {
  Result<std::filesystem::path> path = signature_file(site, platform, chunk_id(manifest));
  if (!path) return std::move(path).error();
  const std::filesystem::path folder = path->parent_path();
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  // create_directories returns false for a folder that already exists as well, so the code, not
  // the return value, tells a failure.
  if (code) return os_error(code).with_context("cannot create " + path_text(folder));
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(signature.data()),
                                            signature.size());
  Result<void> wrote =
      add_context(write_atomic(*path, bytes), [&] { return "cannot write " + path->string(); });
  if (!wrote) return std::move(wrote).error();
  return path;
}

}  // namespace quellan::site
