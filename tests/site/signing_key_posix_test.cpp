// The key file's permission bits.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "scratch_dir.hpp"
#include "signing_key.hpp"

namespace quellan::site {
namespace {

namespace fs = std::filesystem;

TEST(SigningKeyPosixTest, KeygenMakesAnOwnerOnlyFileAndAnOpenOneIsRefused) {
  testing::ScratchDir dir;
  const fs::path path = dir.path() / "release.key";
  ASSERT_TRUE(create_key_file(path).ok());
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  fs::permissions(path, fs::perms::group_read, fs::perm_options::add);
  const Result<PrivateKey> key = load_signing_key(path);
  ASSERT_FALSE(key.ok());
  std::string expected = "signing key ";
  expected += path.string();
  expected += " is open to others (permissions 0640): a release key must be readable by its owner only; "
              "run chmod 600 ";
  expected += path.string();
  EXPECT_EQ(render_error(key.error()), expected);
}

// A FIFO or a device given as the key is refused at once, never opened: a
// read from it would wait for a writer that may never come.
TEST(SigningKeyPosixTest, AKeyThatIsNoRegularFileIsRefusedWithoutWaiting) {
  testing::ScratchDir dir;
  const fs::path fifo = dir.path() / "release.key";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& path : {fifo, fs::path("/dev/zero"), dir.path()}) {
    SCOPED_TRACE(path.string());
    const Result<PrivateKey> key = load_signing_key(path);
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(render_error(key.error()), "signing key " + path.string() + " is not a regular file");
  }
}

}  // namespace
}  // namespace quellan::site
