#include "install/survey.hpp"

#include <gtest/gtest.h>

#include "execute_permission.hpp"
#include "open_folder.hpp"
#include "seeded_bytes.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

TEST(Survey, IsCurrentComparesSizeThenContent) {
  testing::TempDir tmp;
  const Bytes content = testing::to_bytes("hello");
  const FileEntry entry = FileEntry::from_bytes("f", content, false);
  const DirHandle dir = testing::open_folder(tmp.path());
  EXPECT_FALSE(is_current(entry, dir, "f"));
  testing::write_file(tmp / "f", testing::to_bytes("jello"));
  EXPECT_FALSE(is_current(entry, dir, "f"));
  testing::write_file(tmp / "f", content);
  EXPECT_TRUE(is_current(entry, dir, "f"));
  const FileEntry empty = FileEntry::from_bytes("d", {}, false);
  fs::create_directories(tmp / "d");
  EXPECT_FALSE(is_current(empty, dir, "d"));  // a directory is never a current file
}

TEST(Survey, ListsEveryFileNotCurrentInListOrder) {
  // More files than survey threads, in five states, so the checks run in
  // parallel and the work list must still come out in list order.
  testing::TempDir tmp;
  std::vector<FileEntry> files;
  std::vector<std::string> expected_work;
  for (unsigned i = 0; i < 40; ++i) {
    std::string path = "f";
    path += std::to_string(i);
    const Bytes content = testing::seeded_bytes(1000 + std::size_t{i} * 37, i);
    const bool executable = i % 5 == 4;
    files.push_back(FileEntry::from_bytes(path, content, executable));
    switch (i % 5) {
      case 0:  // current
        testing::write_file(tmp / path, content);
        break;
      case 1:  // same size, one byte changed
      {
        Bytes changed = content;
        changed[changed.size() / 2] ^= 1;
        testing::write_file(tmp / path, changed);
        expected_work.push_back(path);
        break;
      }
      case 2:  // missing
        expected_work.push_back(path);
        break;
      case 3:  // a folder where the file belongs
        fs::create_directories(tmp / path);
        expected_work.push_back(path);
        break;
      case 4:  // a program without execute permission
        testing::write_file(tmp / path, content);
        fs::permissions(tmp / path, fs::perms::owner_exec, fs::perm_options::remove);
        // Windows files have no execute permission: the file is current there.
        if (testing::execute_permission(tmp / path)) expected_work.push_back(path);
        break;
    }
  }
  auto work = survey(files, testing::open_folder(tmp.path()));
  ASSERT_TRUE(work.ok()) << render_error(work.error());
  std::vector<std::string> work_paths;
  for (const WorkItem& item : *work) {
    EXPECT_EQ(item.local, item.entry->path);
    work_paths.push_back(item.entry->path);
  }
  EXPECT_EQ(work_paths, expected_work);
}

TEST(Survey, RefusesAPathLeavingTheInstallWhereverItIsListed) {
  testing::TempDir tmp;
  std::vector<FileEntry> files;
  for (unsigned i = 0; i < 10; ++i) {
    std::string path = "f";
    path += std::to_string(i);
    files.push_back(FileEntry::from_bytes(path, testing::to_bytes("x"), false));
  }
  files.push_back(FileEntry::from_bytes("../outside", testing::to_bytes("x"), false));
  auto work = survey(files, testing::open_folder(tmp.path()));
  ASSERT_FALSE(work.ok());
  auto alone = FileEntry::from_bytes("../outside", testing::to_bytes("x"), false).local_path(tmp.path());
  ASSERT_FALSE(alone.ok());
  EXPECT_EQ(render_error(work.error()), render_error(alone.error()));
}

}  // namespace
}  // namespace quellan
