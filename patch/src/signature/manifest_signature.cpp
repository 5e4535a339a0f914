#include "patch/src/signature/manifest_signature.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/signature/base64.hpp"
#include "patch/src/signature/utc_time.hpp"

namespace quellan {
namespace {

constexpr std::string_view FORMAT_LABEL = "quellan manifest signature ";
constexpr std::string_view FIRST_FORMAT = "1";
constexpr std::string_view CURRENT_FORMAT = "2";
constexpr std::string_view NEVER = "never";
constexpr std::string_view TIME_FORM = "YYYY-MM-DDTHH:MM:SSZ";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

EngineError malformed(std::size_t line, std::string_view what) {
  return EngineError::message("malformed at line {}: {}", {std::to_string(line), what});
}

// The file read line by line, each line checked before the next is looked
// at, so a message names the first line that is not what it should be.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  // The next line's value: the line must end with "\n" and start with
  // `label`, which is removed.
  Result<std::string_view> next(std::string_view label) {
    ++number_;
    const std::size_t end = rest_.find('\n');
    if (end == std::string_view::npos && !rest_.empty()) return malformed(number_, "no line end");
    if (end == std::string_view::npos || !rest_.substr(0, end).starts_with(label)) {
      return malformed(number_, "expected \"" + std::string(label) + "\"");
    }
    const std::string_view value = rest_.substr(label.size(), end - label.size());
    rest_.remove_prefix(end + 1);
    return value;
  }

  [[nodiscard]] std::size_t number() const { return number_; }
  [[nodiscard]] std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
  std::size_t number_ = 0;
};

Result<std::int64_t> read_time(LineReader& lines, std::string_view label) {
  const auto text = lines.next(label);
  if (!text) return text.error();
  const auto time = parse_utc(*text);
  if (!time) return malformed(lines.number(), "not a time (" + std::string(TIME_FORM) + ")");
  return *time;
}

}  // namespace

std::optional<std::uint64_t> parse_release_number(std::string_view text) {
  if (text.empty() || text.front() < '1' || text.front() > '9') return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

std::string statement_text(const SignedStatement& statement) {
  std::string text(FORMAT_LABEL);
  text += CURRENT_FORMAT;
  text += "\nplatform: ";
  text += platform_name(statement.platform);
  text += "\nmanifest-blake3: " + statement.manifest_hash;
  text += "\nrelease: " + std::to_string(statement.release);
  text += "\nreleased-at: " + format_utc(statement.released_at);
  text += "\nsigned-at: " + format_utc(statement.signed_at);
  text += "\nexpires-at: ";
  text += statement.expires_at ? format_utc(*statement.expires_at) : std::string(NEVER);
  text += "\nkey: " + public_key_text(statement.key) + "\n";
  return text;
}

Result<std::string> sign_manifest(const PrivateKey& key, std::span<const std::uint8_t> manifest,
                                  Platform platform, const ReleaseStamp& stamp) {
  if (stamp.release == 0) return EngineError::message("release numbers start at 1");
  if (stamp.released_at > stamp.signed_at) return EngineError::message("released after it was signed");
  auto public_key = key.public_key();
  if (!public_key) return std::move(public_key).error();
  const SignedStatement statement{platform,         chunk_id(manifest), stamp.release,
                                  stamp.released_at, stamp.signed_at,   stamp.expires_at,
                                  *public_key};
  std::string text = statement_text(statement);
  auto signature = key.sign(bytes_of(text));
  if (!signature) return std::move(signature).error();
  text += "signature: " + base64_encode(*signature) + "\n";
  return text;
}

Result<SignatureFile> parse_signature_file(std::string_view text) {
  LineReader lines(text);
  const std::string current_line = std::string(FORMAT_LABEL) + std::string(CURRENT_FORMAT);
  const auto format = lines.next("");
  const bool first_format =
      format && *format == std::string(FORMAT_LABEL) + std::string(FIRST_FORMAT);
  if (!format && !text.empty()) return format.error();
  if (!format || (*format != current_line && !first_format)) {
    return malformed(1, "expected \"" + current_line + "\"");
  }

  SignatureFile file;
  const auto platform_text = lines.next("platform: ");
  if (!platform_text) return platform_text.error();
  const auto platform = parse_platform(*platform_text);
  if (!platform) return malformed(2, "not a platform identifier");
  file.statement.platform = *platform;

  const auto hash = lines.next("manifest-blake3: ");
  if (!hash) return hash.error();
  if (!is_chunk_id(*hash)) return malformed(3, "not a BLAKE3 hash (64 lower-case hexadecimal characters)");
  file.statement.manifest_hash = std::string(*hash);

  if (!first_format) {
    const auto release_text = lines.next("release: ");
    if (!release_text) return release_text.error();
    const auto release = parse_release_number(*release_text);
    if (!release) return malformed(4, "not a release number (1 or more, no leading zero)");
    file.statement.release = *release;
    const auto released_at = read_time(lines, "released-at: ");
    if (!released_at) return released_at.error();
    file.statement.released_at = *released_at;
  }
  const auto signed_at = read_time(lines, "signed-at: ");
  if (!signed_at) return signed_at.error();
  file.statement.signed_at = *signed_at;
  if (first_format) {
    file.statement.released_at = *signed_at;
  } else if (file.statement.released_at > *signed_at) {
    return malformed(5, "released after it was signed");
  }

  const auto expires_at = lines.next("expires-at: ");
  if (!expires_at) return expires_at.error();
  if (*expires_at != NEVER) {
    file.statement.expires_at = parse_utc(*expires_at);
    if (!file.statement.expires_at) {
      return malformed(lines.number(), "not a time (" + std::string(TIME_FORM) + ") or \"never\"");
    }
  }

  const auto key_text = lines.next("key: ");
  if (!key_text) return key_text.error();
  auto key = parse_public_key(*key_text);
  if (!key) return malformed(lines.number(), "not an Ed25519 public key (ed25519:BASE64)");
  file.statement.key = *key;
  // Every line before the signature, with its line end: what the key signed.
  file.statement_text = std::string(text.substr(0, text.size() - lines.rest().size()));

  const auto signature_text = lines.next("signature: ");
  if (!signature_text) return signature_text.error();
  const auto signature = base64_decode(*signature_text);
  if (!signature || signature->size() != file.signature.size()) {
    return malformed(lines.number(), "not an Ed25519 signature in base64");
  }
  std::copy(signature->begin(), signature->end(), file.signature.begin());

  if (!lines.rest().empty()) return malformed(lines.number() + 1, "text after the signature");
  return file;
}

Result<SignedStatement> check_manifest_signature(std::span<const std::uint8_t> manifest,
                                                 std::string_view signature_file, Platform platform,
                                                 std::span<const PublicKey> trusted,
                                                 std::int64_t now) {
  auto file = parse_signature_file(signature_file);
  if (!file) return std::move(file).error();
  const SignedStatement& statement = file->statement;
  const std::string key = public_key_text(statement.key);
  if (std::find(trusted.begin(), trusted.end(), statement.key) == trusted.end()) {
    return EngineError::message("signed by {}, which is not a trusted release key", {key});
  }
  if (!verify_signature(statement.key, bytes_of(file->statement_text), file->signature)) {
    return EngineError::message("not a valid signature by {}", {key});
  }
  if (statement.platform != platform) {
    return EngineError::message("signed for {}, not for {}",
                                {platform_name(statement.platform), platform_name(platform)});
  }
  if (statement.manifest_hash != chunk_id(manifest)) {
    return EngineError::message("the manifest differs from the one signed");
  }
  if (statement.release == 0) {
    return EngineError::message(
        "signed in the first signature format, which names no release; the site must sign it again");
  }
  if (statement.expires_at && *statement.expires_at <= now) {
    return EngineError::message("the signature expired at {}", {format_utc(*statement.expires_at)});
  }
  if (statement.signed_at > now && statement.signed_at - now > SIGNING_CLOCK_TOLERANCE) {
    return EngineError::message("signed at {}, more than a day ahead of this computer's clock",
                                {format_utc(statement.signed_at)});
  }
  return statement;
}

}  // namespace quellan
