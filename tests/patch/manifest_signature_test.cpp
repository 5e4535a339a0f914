/*
 * Exercises the signature file that vouches for a manifest, from writing to checking.
 * sign_manifest turns a release stamp, a platform and the manifest's hash into a text statement
 * and signs exactly its bytes; parse_signature_file splits such a file back into fields and names
 * the first wrong line; check_manifest_signature parses, then judges key, signature, platform,
 * bytes and time against what the caller gives it. The fixture holds two keys and one manifest,
 * and most bad files are made by editing lines of a validly signed one. The clock is an argument,
 * so the date of a run doesn't matter.
 */
#include "patch/src/signature/manifest_signature.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/signature/base64.hpp"
#include "patch/src/signature/utc_time.hpp"
#include "seeded_bytes.hpp"
#include "seeded_signing_key.hpp"

namespace quellan {
namespace {

constexpr std::uint64_t RELEASE = 7;
// RELEASED_AT must not be later than SIGNED_AT, or signing refuses the stamp, and NOW must not lie
// more than a day before SIGNED_AT, or the check refuses the file.
constexpr std::int64_t RELEASED_AT = 1'708'000'000;  // 2024-02-15T12:26:40Z
constexpr std::int64_t SIGNED_AT = 1'709'210'096;    // 2024-02-29T12:34:56Z
// A whole hour, so expiries one second to either side read 08:00:01 and 07:59:59 in the expected
// messages.
constexpr std::int64_t NOW = 1'800'000'000;          // 2027-01-15T08:00:00Z
constexpr std::int64_t DAY = 86'400;

// The labels of a signature file's lines, in order.
constexpr std::string_view LABELS[] = {
    "quellan manifest signature 2", "platform: ", "manifest-blake3: ", "release: ", "released-at: ",
    "signed-at: ", "expires-at: ", "key: ", "signature: "};
// Nine, the line count of a file in the current format. Lines are numbered from 1, so the label of
// line N is LABELS[N - 1].
constexpr std::size_t LINES = std::size(LABELS);

// A view, not a copy: the text must outlive the use of the span. A temporary string lasts until
// the end of the full expression, which is enough for one call.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The text's lines, each with its "\n".
std::vector<std::string> lines_of(std::string_view text) {
  // The pieces joined give back the text byte for byte. A last piece without a line feed is kept
  // as it is, so "a\nb" yields "a\n" and "b", while "a\n" yields one piece and no empty second
  // one.
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.emplace_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// `text` with line `number` (from 1) replaced by `line`.
std::string with_line(std::string_view text, std::size_t number, std::string line) {
  // The new text must bring its own line feed and may hold several lines, which is how tests
  // insert one. A number outside the file throws from at().
  std::vector<std::string> lines = lines_of(text);
  lines.at(number - 1) = std::move(line);
  return joined(lines);
}

// `text` without line `number` (from 1).
std::string without_line(std::string_view text, std::size_t number) {
  // The number must lie between 1 and the line count, as erase needs an iterator to an existing
  // element.
  std::vector<std::string> lines = lines_of(text);
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(number - 1));
  return joined(lines);
}

std::string replaced_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // isn't found again: turning "\n" into "\r\n" in "a\nb", the hit at 1 leaves "a\r\nb" and the
  // next search starts at 3. An empty search text would match without end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Members are initialised in the order they are declared, and the public keys and key_text_ are
// computed from the private keys, so those must stay first. googletest builds a new fixture object
// for each test, so nothing carries over.
class ManifestSignature : public ::testing::Test {
 protected:
  const PrivateKey key_ = testing::seeded_signing_key(0x5161);
  const PrivateKey other_key_ = testing::seeded_signing_key(0x07e2);
  const PublicKey public_key_ = key_.public_key().value();
  const PublicKey other_public_key_ = other_key_.public_key().value();
  const std::string key_text_ = public_key_text(public_key_);
  // These bytes need not be a readable manifest, but there must be at least 351 of them, as one
  // test flips a bit at index 350.
  const std::vector<std::uint8_t> manifest_ = testing::seeded_bytes(700, 0x3a41);

  std::string sign(Platform platform, std::optional<std::int64_t> expires_at,
                   std::span<const std::uint8_t> manifest) const {
    // A failed signing is recorded and gives an empty string, because ASSERT can't be used in a
    // function that returns a value. An empty text doesn't parse, so the caller's test fails too.
    auto file = sign_manifest(key_, manifest, platform, {RELEASE, RELEASED_AT, SIGNED_AT, expires_at});
    EXPECT_TRUE(file.ok());
    return file.ok() ? *file : std::string();
  }
  std::string sign(std::optional<std::int64_t> expires_at = std::nullopt) const {
    return sign(Platform::LinuxX86_64, expires_at, manifest_);
  }

  // A file of the first format (no release lines), validly signed by key_.
  std::string first_format_file(std::int64_t expires_at) const {
    const std::string statement = "quellan manifest signature 1\nplatform: linux-x86_64\nmanifest-blake3: " +
                                  chunk_id(manifest_) + "\nsigned-at: 2024-02-29T12:34:56Z\nexpires-at: " +
                                  format_utc(expires_at) + "\nkey: " + key_text_ + "\n";
    // The signature covers the statement up to and including the line feed after the key, but not
    // its own line.
    return statement + "signature: " + base64_encode(key_.sign(bytes_of(statement)).value()) + "\n";
  }
};

TEST_F(ManifestSignature, FirstFormatFilesAreReadWithoutARelease) {
  // Such a file still parses, with 0 as its release, a number the second format refuses, and the
  // signing time standing in for the release time. Refusing the file is left to
  // check_manifest_signature.
  const auto file = parse_signature_file(first_format_file(NOW + DAY));
  ASSERT_TRUE(file.ok()) << render_error(file.error());
  EXPECT_EQ(file->statement.release, 0u);
  EXPECT_EQ(file->statement.released_at, SIGNED_AT);
  EXPECT_EQ(file->statement.signed_at, SIGNED_AT);
  EXPECT_EQ(file->statement.expires_at, NOW + DAY);
  EXPECT_EQ(file->statement.key, public_key_);
  EXPECT_TRUE(verify_signature(public_key_, bytes_of(file->statement_text), file->signature));
}

TEST_F(ManifestSignature, SigningRefusesAStampThatWouldNotReadBack) {
  const ReleaseStamp no_release{0, RELEASED_AT, SIGNED_AT, std::nullopt};
  const ReleaseStamp released_later{RELEASE, SIGNED_AT + 1, SIGNED_AT, std::nullopt};
  EXPECT_EQ(render_error(sign_manifest(key_, manifest_, Platform::LinuxX86_64, no_release).error()),
            "release numbers start at 1");
  EXPECT_EQ(render_error(sign_manifest(key_, manifest_, Platform::LinuxX86_64, released_later).error()),
            "released after it was signed");
}

TEST_F(ManifestSignature, SignedFileParsesBackToItsFields) {
  for (const Platform platform : {Platform::LinuxX86_64, Platform::WindowsX86_64, Platform::MacOs}) {
    // A missing expiry is written as "never" and must come back as an empty optional, not as some
    // time.
    for (const std::optional<std::int64_t> expires_at :
         {std::optional<std::int64_t>{}, std::optional<std::int64_t>{NOW + 30 * 86'400}}) {
      SCOPED_TRACE(std::string(platform_name(platform)) + (expires_at ? " expiring" : " never"));
      const std::string text = sign(platform, expires_at, manifest_);
      const auto file = parse_signature_file(text);
      ASSERT_TRUE(file.ok()) << render_error(file.error());
      EXPECT_EQ(file->statement.platform, platform);
      EXPECT_EQ(file->statement.manifest_hash, chunk_id(manifest_));
      EXPECT_EQ(file->statement.release, RELEASE);
      EXPECT_EQ(file->statement.released_at, RELEASED_AT);
      EXPECT_EQ(file->statement.signed_at, SIGNED_AT);
      EXPECT_EQ(file->statement.expires_at, expires_at);
      EXPECT_EQ(file->statement.key, public_key_);
      // Writing the parsed fields out again gives the signed bytes, so the reader has lost
      // nothing. The next comparison shows that the statement and the signature line make up the
      // whole file.
      EXPECT_EQ(file->statement_text, statement_text(file->statement));
      EXPECT_EQ(text, file->statement_text + "signature: " + base64_encode(file->signature) + "\n");
      EXPECT_TRUE(verify_signature(public_key_, bytes_of(file->statement_text), file->signature));
    }
  }
}

TEST_F(ManifestSignature, StatementTextHasTheDocumentedLayout) {
  // Built from a fixed seed so that the key line can be spelled out in full below.
  const auto key = PrivateKey::from_pem(testing::ed25519_pem_from_seed(std::array<std::uint8_t, 32>{
      0x9d, 0x61, 0xb1, 0x9d, 0xef, 0xfd, 0x5a, 0x60, 0xba, 0x84, 0x4a, 0xf4, 0x92, 0xec, 0x2c, 0xc4,
      0x44, 0x49, 0xc5, 0x69, 0x7b, 0x32, 0x69, 0x19, 0x70, 0x3b, 0xac, 0x03, 0x1c, 0xae, 0x7f, 0x60}));
  ASSERT_TRUE(key.ok());
  SignedStatement statement;
  statement.platform = Platform::WindowsX86_64;
  // The hash of no bytes. The file signed at the end of the test has an empty manifest too, so its
  // statement must match this one.
  statement.manifest_hash = chunk_id({});
  statement.release = 12;
  statement.released_at = RELEASED_AT;
  statement.signed_at = SIGNED_AT;
  // Thirty days from 29 February 2024 is 30 March: one day to reach 1 March, then 29 more.
  statement.expires_at = SIGNED_AT + 30 * 86'400;
  statement.key = key->public_key().value();
  EXPECT_EQ(statement_text(statement),
            "quellan manifest signature 2\n"
            "platform: windows-x86_64\n"
            "manifest-blake3: af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262\n"
            "release: 12\n"
            "released-at: 2024-02-15T12:26:40Z\n"
            "signed-at: 2024-02-29T12:34:56Z\n"
            "expires-at: 2024-03-30T12:34:56Z\n"
            "key: ed25519:11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=\n");
  statement.platform = Platform::MacOs;
  statement.expires_at.reset();
  EXPECT_EQ(statement_text(statement),
            "quellan manifest signature 2\n"
            "platform: macos\n"
            "manifest-blake3: af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262\n"
            "release: 12\n"
            "released-at: 2024-02-15T12:26:40Z\n"
            "signed-at: 2024-02-29T12:34:56Z\n"
            "expires-at: never\n"
            "key: ed25519:11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=\n");

  // The whole file: that statement, then the signature of exactly its bytes.
  const std::string file =
      sign_manifest(*key, {}, Platform::MacOs, {12, RELEASED_AT, SIGNED_AT, std::nullopt}).value();
  ASSERT_TRUE(file.starts_with(statement_text(statement)));
  const std::string_view signature_line = std::string_view(file).substr(statement_text(statement).size());
  ASSERT_TRUE(signature_line.starts_with("signature: ") && signature_line.ends_with("\n"));
  // Skips the 11 characters of "signature: " and drops the final line feed, 12 in all, which
  // leaves the bare base64.
  const auto signature = base64_decode(signature_line.substr(11, signature_line.size() - 12));
  ASSERT_TRUE(signature.has_value());
  // Checked before the copy, since std::copy writes as many bytes as it reads and knows nothing of
  // the room in Signature.
  ASSERT_EQ(signature->size(), 64u);
  Signature bytes{};
  std::copy(signature->begin(), signature->end(), bytes.begin());
  EXPECT_TRUE(verify_signature(statement.key, bytes_of(statement_text(statement)), bytes));
}

// One call of check_manifest_signature and the answer it must give. Rows fill the fields by
// position, so a field added in the middle would shift the values after it.
struct CheckCase {
  std::string name;
  std::string file;
  std::vector<PublicKey> trusted;
  Platform platform = Platform::LinuxX86_64;
  std::vector<std::uint8_t> manifest;
  std::int64_t now = NOW;
  std::string message;  // empty: the check passes
};

// The clock rows sit on the edges: SIGNED_AT - DAY passes and one second earlier fails; a file
// that expires at NOW + 1 passes at NOW and is refused at NOW + 1 itself. A file whose expiry lies
// before its signing is well-formed, and refused for being expired.
TEST_F(ManifestSignature, CheckAcceptsOnlyATrustedCurrentSignatureOfTheseBytes) {
  const std::string never = sign();
  const std::string expiring = sign(NOW + 1);
  std::vector<std::uint8_t> changed_manifest = manifest_;
  changed_manifest[350] ^= 0x01;
  std::vector<std::uint8_t> longer_manifest = manifest_;
  longer_manifest.push_back(0);

  // A real signature by the trusted key, but over the statement for Windows.
  const std::string other_signature_line =
      lines_of(sign(Platform::WindowsX86_64, std::nullopt, manifest_)).at(LINES - 1);
  // A signature by the other key over this very statement text, and a
  // statement naming the other key but signed by this one.
  const std::vector<std::string> never_lines = lines_of(never);
  const std::string never_statement = joined({never_lines.begin(), never_lines.end() - 1});
  const std::string other_key_signature =
      "signature: " + base64_encode(other_key_.sign(bytes_of(never_statement)).value()) + "\n";
  // The signature is still the one key_ made over the original text. The row trusts both keys and
  // must fail, so the check has to verify with the key named in the file and not try each trusted
  // one.
  const std::string key_swapped = with_line(never, 8, "key: " + public_key_text(other_public_key_) + "\n");
  // 64 bytes take 88 base64 characters, the last two of them padding, so the tenth character from
  // the end of the text is plain data. The file still parses and only verification can fail.
  // Choosing B where the character is A makes sure that it changes.
  std::string signature_changed = never;
  signature_changed[signature_changed.size() - 10] =
      signature_changed[signature_changed.size() - 10] == 'A' ? 'B' : 'A';

  const std::string not_valid = "not a valid signature by " + key_text_;
  // Expires a day after NOW, so its row fails for the format and not for the time.
  const std::string first_format = first_format_file(NOW + DAY);
  const std::vector<PublicKey> trusted = {public_key_};
  // Where two things are wrong, the rows fix which is reported: the key's trust before the
  // signature, the platform before the bytes, the bytes before the expiry. Rows with an edited
  // statement hand over a platform and a manifest that agree with the edit, so that only the
  // signature can object.
  const std::vector<CheckCase> cases = {
      {"valid, never expires", never, trusted, Platform::LinuxX86_64, manifest_, NOW, ""},
      {"valid, expires a second from now", expiring, trusted, Platform::LinuxX86_64, manifest_, NOW, ""},
      {"valid, signed by the second of two trusted keys", never, {other_public_key_, public_key_},
       Platform::LinuxX86_64, manifest_, NOW, ""},
      {"valid though the clock is a day behind the signing time", never, trusted, Platform::LinuxX86_64,
       manifest_, SIGNED_AT - DAY, ""},
      {"signed more than a day ahead of the clock", never, trusted, Platform::LinuxX86_64, manifest_,
       SIGNED_AT - DAY - 1, "signed at 2024-02-29T12:34:56Z, more than a day ahead of this computer's clock"},
      {"signed years ahead of the clock", never, trusted, Platform::LinuxX86_64, manifest_, 0,
       "signed at 2024-02-29T12:34:56Z, more than a day ahead of this computer's clock"},
      {"expires now", expiring, trusted, Platform::LinuxX86_64, manifest_, NOW + 1,
       "the signature expired at 2027-01-15T08:00:01Z"},
      {"expired a second ago", sign(NOW - 1), trusted, Platform::LinuxX86_64, manifest_, NOW,
       "the signature expired at 2027-01-15T07:59:59Z"},
      {"expired before it was signed", sign(0), trusted, Platform::LinuxX86_64, manifest_, NOW,
       "the signature expired at 1970-01-01T00:00:00Z"},
      {"untrusted key", never, {other_public_key_}, Platform::LinuxX86_64, manifest_, NOW,
       "signed by " + key_text_ + ", which is not a trusted release key"},
      {"no trusted key at all", never, {}, Platform::LinuxX86_64, manifest_, NOW,
       "signed by " + key_text_ + ", which is not a trusted release key"},
      {"untrusted key comes before a bad signature", signature_changed, {other_public_key_},
       Platform::LinuxX86_64, manifest_, NOW,
       "signed by " + key_text_ + ", which is not a trusted release key"},
      {"another platform", never, trusted, Platform::MacOs, manifest_, NOW,
       "signed for linux-x86_64, not for macos"},
      {"another platform comes before other bytes", never, trusted, Platform::WindowsX86_64,
       changed_manifest, NOW, "signed for linux-x86_64, not for windows-x86_64"},
      {"manifest changed by one bit", never, trusted, Platform::LinuxX86_64, changed_manifest, NOW,
       "the manifest differs from the one signed"},
      {"manifest one byte longer", never, trusted, Platform::LinuxX86_64, longer_manifest, NOW,
       "the manifest differs from the one signed"},
      {"other bytes come before expiry", expiring, trusted, Platform::LinuxX86_64, changed_manifest,
       NOW + 5, "the manifest differs from the one signed"},
      {"expiry edited after signing", with_line(expiring, 7, "expires-at: never\n"), trusted,
       Platform::LinuxX86_64, manifest_, NOW + 5, not_valid},
      {"expiry moved later after signing", with_line(expiring, 7, "expires-at: 9999-12-31T23:59:59Z\n"),
       trusted, Platform::LinuxX86_64, manifest_, NOW + 5, not_valid},
      {"platform edited after signing", with_line(never, 2, "platform: macos\n"), trusted,
       Platform::MacOs, manifest_, NOW, not_valid},
      {"manifest hash edited after signing",
       with_line(never, 3, "manifest-blake3: " + chunk_id(changed_manifest) + "\n"), trusted,
       Platform::LinuxX86_64, changed_manifest, NOW, not_valid},
      {"signing time edited after signing", with_line(never, 6, "signed-at: 2024-02-29T12:34:57Z\n"),
       trusted, Platform::LinuxX86_64, manifest_, NOW, not_valid},
      {"release number raised after signing", with_line(never, 4, "release: 8\n"), trusted,
       Platform::LinuxX86_64, manifest_, NOW, not_valid},
      {"release time moved after signing", with_line(never, 5, "released-at: 2024-02-15T12:26:41Z\n"),
       trusted, Platform::LinuxX86_64, manifest_, NOW, not_valid},
      {"first format, validly signed", first_format, trusted, Platform::LinuxX86_64, manifest_, NOW,
       "signed in the first signature format, which names no release; the site must sign it again"},
      {"one signature character changed", signature_changed, trusted, Platform::LinuxX86_64, manifest_,
       NOW, not_valid},
      {"signature of another statement", with_line(never, 9, other_signature_line), trusted,
       Platform::LinuxX86_64, manifest_, NOW, not_valid},
      {"signature by another key over the same text", with_line(never, 9, other_key_signature), trusted,
       Platform::LinuxX86_64, manifest_, NOW, not_valid},
      {"key line names another trusted key", key_swapped, {public_key_, other_public_key_},
       Platform::LinuxX86_64, manifest_, NOW,
       "not a valid signature by " + public_key_text(other_public_key_)},
      {"malformed", never.substr(0, never.size() - 1), trusted, Platform::LinuxX86_64, manifest_, NOW,
       "malformed at line 9: no line end"},
  };
  for (const CheckCase& row : cases) {
    SCOPED_TRACE(row.name);
    const auto statement =
        check_manifest_signature(row.manifest, row.file, row.platform, row.trusted, row.now);
    // ASSERT comes first in both branches, since the statement and the error exist only in their
    // own case. It ends the whole test, so rows after a wrong outcome don't run.
    if (row.message.empty()) {
      ASSERT_TRUE(statement.ok()) << render_error(statement.error());
      EXPECT_EQ(statement->key, public_key_);
      EXPECT_EQ(statement->manifest_hash, chunk_id(row.manifest));
      EXPECT_EQ(statement->platform, row.platform);
      EXPECT_EQ(statement->release, RELEASE);
      EXPECT_EQ(statement->released_at, RELEASED_AT);
      EXPECT_EQ(statement->signed_at, SIGNED_AT);
    } else {
      ASSERT_FALSE(statement.ok());
      EXPECT_EQ(render_error(statement.error()), row.message);
    }
  }
}

TEST_F(ManifestSignature, MalformedFilesNameTheirFirstWrongLine) {
  const std::string valid = sign(NOW + 86'400);
  const std::vector<std::string> lines = lines_of(valid);
  ASSERT_EQ(lines.size(), LINES);
  // The upper-case row turns each a of this hash into A, so the seeded manifest must have a hash
  // with at least one a; with none, the row would be a valid file.
  const std::string hash = chunk_id(manifest_);
  // Proper base64 but one byte short. The row of 88 asterisks is the reverse, the right length in
  // characters that base64 lacks, and both give the same message.
  const std::string short_signature = base64_encode(testing::seeded_bytes(63, 0x63));
  const std::string expected_format = "malformed at line 1: expected \"quellan manifest signature 2\"";
  const std::string not_a_release = "malformed at line 4: not a release number (1 or more, no leading zero)";

  struct Row {
    std::string name;
    std::string text;
    std::string message;
  };
  std::vector<Row> rows = {
      {"empty", "", expected_format},
      {"missing final line end", valid.substr(0, valid.size() - 1), "malformed at line 9: no line end"},
      {"unknown format version", with_line(valid, 1, "quellan manifest signature 3\n"), expected_format},
      {"first format version with the current lines", with_line(valid, 1, "quellan manifest signature 1\n"),
       "malformed at line 4: expected \"signed-at: \""},
      {"byte order mark", "\xef\xbb\xbf" + valid, expected_format},
      {"blank first line", "\n" + valid, expected_format},
      {"CR LF line ends", replaced_all(valid, "\n", "\r\n"), expected_format},
      {"CR line ends only", replaced_all(valid, "\n", "\r"), "malformed at line 1: no line end"},
      {"CR LF on the platform line", with_line(valid, 2, "platform: linux-x86_64\r\n"),
       "malformed at line 2: not a platform identifier"},
      {"CR LF on the signature line", valid.substr(0, valid.size() - 1) + "\r\n",
       "malformed at line 9: not an Ed25519 signature in base64"},
      {"blank line between", with_line(valid, 4, "\n" + lines[3]), "malformed at line 4: expected \"release: \""},
      {"a line twice", with_line(valid, 2, lines[1] + lines[1]),
       "malformed at line 3: expected \"manifest-blake3: \""},
      {"extra line after the signature", valid + "comment: none\n",
       "malformed at line 10: text after the signature"},
      {"empty line after the signature", valid + "\n", "malformed at line 10: text after the signature"},
      {"a second signature line", valid + lines[8], "malformed at line 10: text after the signature"},
      {"unknown platform", with_line(valid, 2, "platform: Linux-x86_64\n"),
       "malformed at line 2: not a platform identifier"},
      {"platform with a trailing space", with_line(valid, 2, "platform: linux-x86_64 \n"),
       "malformed at line 2: not a platform identifier"},
      {"upper-case hash", with_line(valid, 3, "manifest-blake3: " + replaced_all(hash, "a", "A") + "\n"),
       "malformed at line 3: not a BLAKE3 hash (64 lower-case hexadecimal characters)"},
      {"short hash", with_line(valid, 3, "manifest-blake3: " + hash.substr(1) + "\n"),
       "malformed at line 3: not a BLAKE3 hash (64 lower-case hexadecimal characters)"},
      {"release 0", with_line(valid, 4, "release: 0\n"), not_a_release},
      {"release with a leading zero", with_line(valid, 4, "release: 07\n"), not_a_release},
      {"negative release", with_line(valid, 4, "release: -7\n"), not_a_release},
      {"release with a plus sign", with_line(valid, 4, "release: +7\n"), not_a_release},
      {"empty release", with_line(valid, 4, "release: \n"), not_a_release},
      {"release past 64 bits", with_line(valid, 4, "release: 18446744073709551616\n"), not_a_release},
      {"release time without Z", with_line(valid, 5, "released-at: 2024-02-15T12:26:40\n"),
       "malformed at line 5: not a time (YYYY-MM-DDTHH:MM:SSZ)"},
      {"released after it was signed", with_line(valid, 5, "released-at: 2024-02-29T12:34:57Z\n"),
       "malformed at line 5: released after it was signed"},
      {"signing time without Z", with_line(valid, 6, "signed-at: 2024-02-29T12:34:56\n"),
       "malformed at line 6: not a time (YYYY-MM-DDTHH:MM:SSZ)"},
      {"signing time \"never\"", with_line(valid, 6, "signed-at: never\n"),
       "malformed at line 6: not a time (YYYY-MM-DDTHH:MM:SSZ)"},
      {"expiry \"Never\"", with_line(valid, 7, "expires-at: Never\n"),
       "malformed at line 7: not a time (YYYY-MM-DDTHH:MM:SSZ) or \"never\""},
      {"expiry on a day that does not exist", with_line(valid, 7, "expires-at: 2027-02-29T00:00:00Z\n"),
       "malformed at line 7: not a time (YYYY-MM-DDTHH:MM:SSZ) or \"never\""},
      {"empty expiry", with_line(valid, 7, "expires-at: \n"),
       "malformed at line 7: not a time (YYYY-MM-DDTHH:MM:SSZ) or \"never\""},
      {"key without its prefix", with_line(valid, 8, "key: " + key_text_.substr(8) + "\n"),
       "malformed at line 8: not an Ed25519 public key (ed25519:BASE64)"},
      {"key with a trailing space", with_line(valid, 8, "key: " + key_text_ + " \n"),
       "malformed at line 8: not an Ed25519 public key (ed25519:BASE64)"},
      {"63-byte signature", with_line(valid, 9, "signature: " + short_signature + "\n"),
       "malformed at line 9: not an Ed25519 signature in base64"},
      {"signature not in base64", with_line(valid, 9, "signature: " + std::string(88, '*') + "\n"),
       "malformed at line 9: not an Ed25519 signature in base64"},
  };
  for (std::size_t number = 1; number <= LINES; ++number) {
    const std::string expected =
        "malformed at line " + std::to_string(number) + ": expected \"" + std::string(LABELS[number - 1]) + "\"";
    rows.push_back({"line " + std::to_string(number) + " missing", without_line(valid, number), expected});
    std::string upper = lines[number - 1];
    // Relies on each label starting with a lower-case letter.
    upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    rows.push_back({"line " + std::to_string(number) + " label in upper case",
                    with_line(valid, number, upper), expected});
    if (number > 1) {
      const std::string line = lines[number - 1];
      const std::size_t colon = line.find(": ");
      // In "release: 7" the colon is at index 7, so the text up to there is joined to what starts
      // at 9.
      rows.push_back({"line " + std::to_string(number) + " without the space after its label",
                      with_line(valid, number, line.substr(0, colon + 1) + line.substr(colon + 2)),
                      expected});
      rows.push_back({"line " + std::to_string(number) + " with a space before its label",
                      with_line(valid, number, " " + line), expected});
    }
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto file = parse_signature_file(row.text);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(render_error(file.error()), row.message);
    // The check reports the same, whatever it is given beside.
    const auto checked = check_manifest_signature(manifest_, row.text, Platform::LinuxX86_64,
                                                  std::vector<PublicKey>{public_key_}, NOW);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(render_error(checked.error()), row.message);
  }
}

TEST_F(ManifestSignature, WithSeveralFaultsTheFirstWrongLineIsNamed) {
  const std::string valid = sign(NOW + 86'400);
  const std::string bad_first = with_line(valid, 1, "quellan\n");
  const std::string bad_platform = with_line(valid, 2, "platform: linux\n");
  struct Row {
    std::string name;
    std::string text;
    std::string message;
  };
  const Row rows[] = {
      {"a web page without a final line end", "<html>\n<body>\n</body>\n</html>",
       "malformed at line 1: expected \"quellan manifest signature 2\""},
      {"wrong first line, no final line end", bad_first.substr(0, bad_first.size() - 1),
       "malformed at line 1: expected \"quellan manifest signature 2\""},
      {"wrong platform, no final line end", bad_platform.substr(0, bad_platform.size() - 1),
       "malformed at line 2: not a platform identifier"},
      {"wrong platform, expiry line missing", without_line(bad_platform, 7),
       "malformed at line 2: not a platform identifier"},
      {"wrong platform, text after the signature", bad_platform + "more\n",
       "malformed at line 2: not a platform identifier"},
      {"wrong signature, text after it", with_line(valid, 9, "signature: AAAA\n") + "more\n",
       "malformed at line 9: not an Ed25519 signature in base64"},
      {"text after the signature without a line end", valid + "more",
       "malformed at line 10: text after the signature"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto file = parse_signature_file(row.text);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(render_error(file.error()), row.message);
  }
}

TEST_F(ManifestSignature, TruncatedFilesNameTheLineWhereTheyStop) {
  const std::string valid = sign(NOW + 86'400);
  const std::vector<std::string> lines = lines_of(valid);
  // Every cut: inside line N it lacks N's line end; right after a line end
  // it lacks the whole next line.
  std::size_t line_start = 0;
  for (std::size_t number = 1; number <= lines.size(); ++number) {
    for (std::size_t length = line_start; length < line_start + lines[number - 1].size(); ++length) {
      SCOPED_TRACE(length);
      // A cut inside a label counts as a line without its end, not as a wrong label: "quel" gives
      // "no line end".
      const std::string expected =
          length == line_start
              ? "malformed at line " + std::to_string(number) + ": expected \"" +
                    std::string(LABELS[number - 1]) + "\""
              : "malformed at line " + std::to_string(number) + ": no line end";
      const auto file = parse_signature_file(std::string_view(valid).substr(0, length));
      ASSERT_FALSE(file.ok());
      EXPECT_EQ(render_error(file.error()), expected);
    }
    // Moves on by the line's full length, line feed included, so that the next round starts on a
    // line boundary.
    line_start += lines[number - 1].size();
  }
  // The loops stop one byte short of the full text. That the full text parses shows that the
  // errors above come from the cuts.
  EXPECT_TRUE(parse_signature_file(valid).ok());
}

}  // namespace
}  // namespace quellan
