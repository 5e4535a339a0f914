#include "patch/src/signature/manifest_signature.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/signature/base64.hpp"
#include "patch/src/signature/utc_time.hpp"

namespace quellan {
namespace {

constexpr std::string_view FORMAT_LINE = "quellan manifest signature 1";
constexpr std::string_view NEVER = "never";

// The labels of lines 2 to 7, in order.
constexpr std::array<std::string_view, 6> LABELS = {
    "platform: ", "manifest-blake3: ", "signed-at: ", "expires-at: ", "key: ", "signature: "};

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

EngineError malformed(std::size_t line, std::string_view what) {
  return EngineError::message("malformed at line {}: {}", {std::to_string(line), what});
}

// The file's lines without their "\n"; the last line must have one too.
std::optional<std::vector<std::string_view>> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::string statement_text(const SignedStatement& statement) {
  std::string text(FORMAT_LINE);
  text += "\nplatform: ";
  text += platform_name(statement.platform);
  text += "\nmanifest-blake3: " + statement.manifest_hash;
  text += "\nsigned-at: " + format_utc(statement.signed_at);
  text += "\nexpires-at: ";
  text += statement.expires_at ? format_utc(*statement.expires_at) : std::string(NEVER);
  text += "\nkey: " + public_key_text(statement.key) + "\n";
  return text;
}

Result<std::string> sign_manifest(const PrivateKey& key, std::span<const std::uint8_t> manifest,
                                  Platform platform, std::int64_t signed_at,
                                  std::optional<std::int64_t> expires_at) {
  auto public_key = key.public_key();
  if (!public_key) return std::move(public_key).error();
  const SignedStatement statement{platform, chunk_id(manifest), signed_at, expires_at, *public_key};
  std::string text = statement_text(statement);
  auto signature = key.sign(bytes_of(text));
  if (!signature) return std::move(signature).error();
  text += "signature: " + base64_encode(*signature) + "\n";
  return text;
}

Result<SignatureFile> parse_signature_file(std::string_view text) {
  const auto lines = split_lines(text);
  if (!lines) {
    return malformed(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1, "no line end");
  }
  if (lines->empty() || (*lines)[0] != FORMAT_LINE) {
    return malformed(1, "expected \"" + std::string(FORMAT_LINE) + "\"");
  }
  // values[i] is the value of line i + 2, its label removed.
  std::array<std::string_view, LABELS.size()> values;
  for (std::size_t i = 0; i < LABELS.size(); ++i) {
    const std::size_t line = i + 2;
    if (line > lines->size() || !(*lines)[line - 1].starts_with(LABELS[i])) {
      return malformed(line, "expected \"" + std::string(LABELS[i]) + "\"");
    }
    values[i] = (*lines)[line - 1].substr(LABELS[i].size());
  }
  if (lines->size() > LABELS.size() + 1) return malformed(LABELS.size() + 2, "text after the signature");

  SignatureFile file;
  auto platform = parse_platform(values[0]);
  if (!platform) return malformed(2, "not a platform identifier");
  file.statement.platform = *platform;
  if (!is_chunk_id(values[1])) return malformed(3, "not a BLAKE3 hash (64 lower-case hexadecimal characters)");
  file.statement.manifest_hash = std::string(values[1]);
  const auto signed_at = parse_utc(values[2]);
  if (!signed_at) return malformed(4, "not a time (YYYY-MM-DDTHH:MM:SSZ)");
  file.statement.signed_at = *signed_at;
  if (values[3] != NEVER) {
    file.statement.expires_at = parse_utc(values[3]);
    if (!file.statement.expires_at) return malformed(5, "not a time (YYYY-MM-DDTHH:MM:SSZ) or \"never\"");
  }
  auto key = parse_public_key(values[4]);
  if (!key) return malformed(6, "not an Ed25519 public key (ed25519:BASE64)");
  file.statement.key = *key;
  const auto signature = base64_decode(values[5]);
  if (!signature || signature->size() != file.signature.size()) {
    return malformed(7, "not an Ed25519 signature in base64");
  }
  std::copy(signature->begin(), signature->end(), file.signature.begin());
  // Lines 1 to 6 with their line ends: what the key signed.
  file.statement_text = std::string(text.substr(0, text.size() - (*lines)[6].size() - 1));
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
  if (statement.expires_at && *statement.expires_at <= now) {
    return EngineError::message("the signature expired at {}", {format_utc(*statement.expires_at)});
  }
  return statement;
}

}  // namespace quellan
