// replace_exe with symbolic links and permission bits (POSIX only; the
// Windows forms: replace_exe_windows_test).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "install/replace_exe.hpp"
#include "open_folder.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"
#include "tree_state.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::to_bytes;

// A link where the new launcher should be is refused: its target is neither
// made executable nor put in place of the running launcher.
TEST(ReplaceExe, NewFileThatIsALinkIsRefusedAndItsTargetUntouched) {
  testing::TempDir tmp;
  testing::write_file(tmp / "elsewhere", to_bytes("not the launcher"));
  fs::permissions(tmp / "elsewhere", fs::perms(0644));
  fs::create_directories(tmp / "work");
  fs::create_symlink(tmp / "elsewhere", tmp / "work" / "new");
  testing::write_file(tmp / "install" / "quellan-launcher", to_bytes("old launcher"));

  auto replaced = replace_running_executable(testing::open_folder(tmp / "work"), "new",
                                             tmp / "install" / "quellan-launcher");
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(render_error(replaced.error()), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(fs::status(tmp / "elsewhere").permissions(), fs::perms(0644));
  EXPECT_EQ(testing::read_file(tmp / "install" / "quellan-launcher"), to_bytes("old launcher"));
}

// The probe creates a file next to the running executable and removes it: a
// folder that takes new files says yes and is left as it was; a path whose
// folder cannot take one says no.
TEST(ReplaceExe, CanReplaceOnlyWhereAFileCanBeCreatedBesideTheExecutable) {
  testing::TempDir tmp;
  testing::write_file(tmp / "install" / "quellan-launcher", to_bytes("old launcher"));
  testing::write_file(tmp / "a-file", to_bytes("not a folder"));
  fs::create_directory_symlink(tmp / "install", tmp / "linked");
  const auto before = testing::tree_state(tmp.path());
  const struct {
    const char* name;
    fs::path running_exe;
    bool can;
  } rows[] = {
      {"a folder this process may write", tmp / "install" / "quellan-launcher", true},
      {"a link on the way to the folder is followed", tmp / "linked" / "quellan-launcher", true},
      {"a folder that does not exist", tmp / "missing" / "quellan-launcher", false},
      {"a \"folder\" that is a file", tmp / "a-file" / "quellan-launcher", false},
      {"no folder at all", "quellan-launcher", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(can_replace_running_executable(row.running_exe), row.can);
    EXPECT_EQ(testing::tree_state(tmp.path()), before) << "the probe was left behind";
  }
  EXPECT_FALSE(fs::exists("quellan-launcher"));
}

// Permission bits alone stop only a process without the superuser's override;
// the same decision as root is tested with the override taken away, in the
// self-update tests.
TEST(ReplaceExe, CannotReplaceInAFolderWithoutWritePermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes any folder; see SelfUpdate.LauncherInAFolderItMayNotWriteUpdatesOnlyTheGame";
  testing::TempDir tmp;
  testing::write_file(tmp / "install" / "quellan-launcher", to_bytes("old launcher"));
  fs::permissions(tmp / "install", fs::perms(0555));
  const bool can = can_replace_running_executable(tmp / "install" / "quellan-launcher");
  fs::permissions(tmp / "install", fs::perms(0755));
  EXPECT_FALSE(can);
  EXPECT_EQ(testing::tree(tmp / "install"), std::vector<std::string>{"quellan-launcher"});
}

// Only regular files and links named as set aside for this executable go; a
// link goes as an entry and its target stays; folders and other names stay.
TEST(SetAside, RemovesOnlyWhatWasSetAsideForThisExecutable) {
  testing::TempDir tmp;
  const fs::path install = tmp / "install";
  const std::string old_a = set_aside_name("quellan-launcher", 1);
  const std::string old_b = set_aside_name("quellan-launcher", 0xfeedull << 40);
  testing::write_file(install / "quellan-launcher", to_bytes("running launcher"));
  testing::write_file(install / old_a, to_bytes("older launcher"));
  testing::write_file(install / old_b, to_bytes("older launcher"));
  testing::write_file(tmp / "target", to_bytes("outside"));
  fs::create_symlink(tmp / "target", install / set_aside_name("quellan-launcher", 2));
  fs::create_directories(install / set_aside_name("quellan-launcher", 3) / "inside");
  testing::write_file(install / set_aside_name("game", 4), to_bytes("another program's"));
  testing::write_file(install / (old_a + "0"), to_bytes("not quite the form"));
  testing::write_file(install / "quellan-launcher.part", to_bytes("not set aside"));

  remove_set_aside(install / "quellan-launcher");

  EXPECT_EQ(testing::tree(install),
            (std::vector<std::string>{set_aside_name("game", 4), "quellan-launcher",
                                      old_a + "0", set_aside_name("quellan-launcher", 3) + "/",
                                      set_aside_name("quellan-launcher", 3) + "/inside/",
                                      "quellan-launcher.part"}));
  EXPECT_EQ(testing::read_file(tmp / "target"), to_bytes("outside"));
}

}  // namespace
}  // namespace quellan
