// Ed25519 keys the `openssl` command writes, read by PrivateKey::from_pem;
// a POSIX shell runs the command, and a pipe stands in for the terminal.
#include "patch/src/signature/ed25519.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "openssl_workdir.hpp"

namespace quellan {
namespace {

std::string message_of(const EngineError& error) { return render_error(error); }

// Keys written by the `openssl` command: one Ed25519 key it reads, and keys
// of other kinds and forms it must refuse.
class Ed25519OpensslKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    work_ = new test::OpensslWorkdir("quellan-ed25519");
    const char* const COMMANDS[] = {
        "openssl genpkey -algorithm ED25519 -out ed25519.pem",
        "openssl pkey -in ed25519.pem -pubout -outform DER -out ed25519.pub.der",
        "openssl pkey -in ed25519.pem -pubout -out ed25519.pub.pem",
        "openssl genpkey -algorithm ED25519 -aes-256-cbc -pass pass:quellan -out ed25519.encrypted.pem",
        "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa.pem",
        "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.pem",
        "openssl genpkey -algorithm X25519 -out x25519.pem",
        "openssl genpkey -algorithm ED448 -out ed448.pem",
    };
    for (const char* command : COMMANDS) {
      work_->run("cd " + test::shell_quoted(work_->dir()) + " && " + command);
    }
  }
  static void TearDownTestSuite() {
    delete work_;
    work_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(work_->ok()) << work_->error(); }

  static std::string read(const std::string& name) { return test::read_text(work_->dir() / name); }

  static test::OpensslWorkdir* work_;
};

test::OpensslWorkdir* Ed25519OpensslKeys::work_ = nullptr;

TEST_F(Ed25519OpensslKeys, ReadsAKeyTheOpensslCommandWrote) {
  const auto key = PrivateKey::from_pem(read("ed25519.pem"));
  ASSERT_TRUE(key.ok()) << message_of(key.error());
  const std::string der = read("ed25519.pub.der");
  ASSERT_EQ(der.size(), 44u);  // SubjectPublicKeyInfo: a 12-byte head, then the key
  const PublicKey public_key = key->public_key().value();
  EXPECT_EQ(std::string(public_key.bytes.begin(), public_key.bytes.end()), der.substr(12));
  EXPECT_EQ(key->to_pem().value(), read("ed25519.pem"));
}

TEST_F(Ed25519OpensslKeys, RefusesAnythingButAnEd25519PrivateKey) {
  const std::string valid = read("ed25519.pem");
  // Body character 12 encodes DER bytes 9 to 11, inside the algorithm's
  // object identifier, the same in every Ed25519 key.
  std::string corrupted = valid;
  corrupted[28 + 12] = corrupted[28 + 12] == 'A' ? 'B' : 'A';
  struct Row {
    std::string why;
    std::string text;
  };
  const Row rows[] = {
      {"empty", ""},
      {"garbage", "quellan release key\n"},
      {"header only", "-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----\n"},
      {"cut in half", valid.substr(0, valid.size() / 2)},
      {"body changed", corrupted},
      {"the public key", read("ed25519.pub.pem")},
      {"an encrypted key", read("ed25519.encrypted.pem")},
      {"RSA", read("rsa.pem")},
      {"EC P-256", read("ec.pem")},
      {"X25519", read("x25519.pem")},
      {"Ed448", read("ed448.pem")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const auto key = PrivateKey::from_pem(row.text);
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(message_of(key.error()), "not an Ed25519 private key (PKCS#8 PEM)");
  }
}

TEST_F(Ed25519OpensslKeys, NeverAsksForThePassphraseOfAnEncryptedKey) {
  // libcrypto's default is to prompt on the terminal, or read standard input
  // when there is none: a tool given an encrypted key would stop and wait, or
  // take its input as the passphrase. Here standard input holds the right one.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ASSERT_EQ(::write(pipe_ends[1], "quellan\n", 8), 8);
  ::close(pipe_ends[1]);
  const int saved_input = ::dup(STDIN_FILENO);
  ::dup2(pipe_ends[0], STDIN_FILENO);
  ::close(pipe_ends[0]);
  std::clearerr(stdin);  // an earlier read may have left its end-of-file mark
  const auto key = PrivateKey::from_pem(read("ed25519.encrypted.pem"));
  ::dup2(saved_input, STDIN_FILENO);
  ::close(saved_input);
  std::clearerr(stdin);
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(message_of(key.error()), "not an Ed25519 private key (PKCS#8 PEM)");
}

}  // namespace
}  // namespace quellan
