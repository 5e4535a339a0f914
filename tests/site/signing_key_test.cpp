/*
 * Makes key files with create_key_file and reads them with load_signing_key, each test in its own
 * scratch folder. Together the tests hold the two functions to one file format, to leaving an
 * existing file alone, and to answering with an error where no key can be read.
 */
#include "signing_key.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "scratch_dir.hpp"

namespace quellan::site {
namespace {

namespace fs = std::filesystem;

TEST(SigningKeyTest, AMadeKeyLoadsBackWithItsPublicKey) {
  testing::ScratchDir dir;
  const fs::path path = dir.path() / "release.key";
  const Result<PublicKey> made = create_key_file(path);
  ASSERT_TRUE(made.ok()) << render_error(made.error());
  Result<PrivateKey> loaded = load_signing_key(path);
  ASSERT_TRUE(loaded.ok()) << render_error(loaded.error());
  const Result<PublicKey> public_key = loaded->public_key();
  ASSERT_TRUE(public_key.ok());
  // create_key_file returns only the public key, while the loaded one is derived from the private
  // key in the file; equal texts show that the file holds the matching half.
  EXPECT_EQ(public_key_text(*public_key), public_key_text(*made));
  // No ".part" file may stay beside the finished key.
  EXPECT_FALSE(fs::exists(dir.path() / "release.key.part"));
}

TEST(SigningKeyTest, KeygenNeverReplacesAFile) {
  testing::ScratchDir dir;
  const fs::path path = dir.path() / "release.key";
  std::ofstream(path) << "precious";
  const Result<PublicKey> made = create_key_file(path);
  ASSERT_FALSE(made.ok());
  EXPECT_NE(render_error(made.error()).find("already exists; keygen never replaces a key file"),
            std::string::npos);
  // The error alone would not show that the file was left untouched, so its content is read back.
  std::ifstream in(path);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "precious");
}

TEST(SigningKeyTest, LoadingFailsForWhatIsNoPrivateKey) {
  testing::ScratchDir dir;
  const fs::path made = dir.path() / "made.key";
  ASSERT_TRUE(create_key_file(made).ok());
  struct Row {
    const char* name;
    fs::path path;
    const char* message;
  };
  // Messages are matched in part: a missing file must be reported as unreadable, while for a
  // folder it is enough that the text speaks of the signing key.
  const Row rows[] = {
      {"missing", dir.path() / "missing.key", "cannot read signing key "},
      {"folder", dir.path(), "signing key "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Result<PrivateKey> key = load_signing_key(row.path);
    ASSERT_FALSE(key.ok());
    EXPECT_NE(render_error(key.error()).find(row.message), std::string::npos) << render_error(key.error());
  }
}

}  // namespace
}  // namespace quellan::site
