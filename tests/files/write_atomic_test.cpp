#include "files/write_atomic.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

namespace quellan {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class WriteAtomic : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quellan-write-atomic-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static Bytes bytes(const std::string& text) { return {text.begin(), text.end()}; }

  fs::path dir_;
};

TEST_F(WriteAtomic, CreatesOrReplacesTheTargetAndLeavesNoPartFile) {
  const fs::path target = dir_ / "file.bin";
  for (const std::string content : {"first", "", "second, longer content"}) {
    SCOPED_TRACE(content);
    ASSERT_TRUE(write_atomic(target, bytes(content)).ok());
    EXPECT_EQ(read(target), content);
    EXPECT_FALSE(fs::exists(dir_ / "file.bin.part"));
  }
}

TEST_F(WriteAtomic, PartNameKeepsTheExtension) {
  EXPECT_EQ(part_path("/a/b/game.exe"), fs::path("/a/b/game.exe.part"));
  EXPECT_EQ(part_path("s/0123abcd"), fs::path("s/0123abcd.part"));
}

TEST_F(WriteAtomic, LeftoverPartFileIsTruncatedAndReused) {
  const fs::path target = dir_ / "chunk";
  put(dir_ / "chunk.part", std::string(1000, 'x'));
  ASSERT_TRUE(write_atomic(target, bytes("new")).ok());
  EXPECT_EQ(read(target), "new");
  EXPECT_FALSE(fs::exists(dir_ / "chunk.part"));
}

TEST_F(WriteAtomic, MissingDirectoryFailsWithTheSystemsTextAlone) {
  auto r = write_atomic(dir_ / "missing" / "file", bytes("x"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(render_error(r.error()), "No such file or directory (os error 2)");
}

TEST_F(WriteAtomic, TargetThatIsADirectoryIsNotReplaced) {
  fs::create_directories(dir_ / "taken" / "inner");
  auto r = write_atomic(dir_ / "taken", bytes("x"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(render_error(r.error()), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(dir_ / "taken" / "inner"));
}

TEST_F(WriteAtomic, UncommittedWriterLeavesTheOldContent) {
  const fs::path target = dir_ / "file";
  put(target, "old");
  {
    auto writer = AtomicWriter::create(target);
    ASSERT_TRUE(writer.ok());
    ASSERT_TRUE(writer->write(bytes("half of the new")).ok());
  }
  EXPECT_EQ(read(target), "old");
}

TEST_F(WriteAtomic, StreamedPiecesFormTheFile) {
  const fs::path target = dir_ / "file";
  auto writer = AtomicWriter::create(target);
  ASSERT_TRUE(writer.ok());
  for (const char* piece : {"a", "bc", "", "def"}) ASSERT_TRUE(writer->write(bytes(piece)).ok());
  EXPECT_FALSE(fs::exists(target));
  ASSERT_TRUE(writer->commit().ok());
  EXPECT_EQ(read(target), "abcdef");
}

TEST_F(WriteAtomic, ExecutableModeAddsExecuteWhereReadIsAllowed) {
  const fs::path target = dir_ / "game";
  ASSERT_TRUE(write_atomic(target, bytes("#!/bin/sh\n"), FileMode::Executable).ok());
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, (st.st_mode & 0444) >> 2);
  EXPECT_NE(st.st_mode & 0100, 0u);

  ASSERT_TRUE(write_atomic(target, bytes("data"), FileMode::Regular).ok());
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u);
}

}  // namespace
}  // namespace quellan
