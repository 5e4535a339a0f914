// Windows only: reparse points (junctions and symbolic links) below an open
// root are never followed and are removed as entries; read-only files and
// names past MAX_PATH behave as any other.
#include "files/dir_handle.hpp"

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files/lock_file.hpp"
#include "files/os_error.hpp"
#include "files/write_atomic.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::to_bytes;

// Rendered from the code and not written out, because the wording comes from the system.
const std::string REFUSED = render_error(os_error(ERROR_CANT_ACCESS_FILE));

// GetFileAttributesW describes the entry itself, not a link's target. The failure value has all
// bits set, so it must be ruled out first, or a missing entry would pass as a reparse point.
bool is_reparse_point(const fs::path& at) {
  const DWORD attributes = ::GetFileAttributesW(at.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The mount-point form of REPARSE_DATA_BUFFER (ntifs.h, not a user header).
struct MountPointBuffer {
  // The tag, data_length and reserved fields form an 8-byte header, and data_length counts only
  // the bytes after it.
  DWORD tag;
  WORD data_length;
  WORD reserved;
  // The offsets and lengths are in bytes, counted from the start of `paths`, and the lengths leave
  // out the terminating zeros.
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
  // Holds the substitute name and then the print name, each with its terminating zero; together
  // they must fit into these 1024 units.
  wchar_t paths[1024];
};

// Makes `at` a junction to the folder `target`, as mklink /J does.
bool make_junction(const fs::path& at, const fs::path& target) {
  // A junction is set on an existing empty folder, so that is made first; an entry already at `at`
  // ends in false.
  if (!fs::create_directory(at)) return false;
  // Windows opens a folder this way only with FILE_FLAG_BACKUP_SEMANTICS; the other flag opens the
  // entry itself should it be a reparse point.
  HANDLE handle = ::CreateFileW(at.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + fs::absolute(target).native();
  const std::wstring print = fs::absolute(target).native();
  MountPointBuffer buffer{};
  buffer.tag = IO_REPARSE_TAG_MOUNT_POINT;
  const auto sub_bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  const auto print_bytes = static_cast<WORD>(print.size() * sizeof(wchar_t));
  buffer.substitute_offset = 0;
  buffer.substitute_length = sub_bytes;
  // The print name starts after the substitute name and its two-byte zero. For the target C:\out
  // the substitute has 10 characters, or 20 bytes, so the print name starts at 22.
  buffer.print_offset = static_cast<WORD>(sub_bytes + sizeof(wchar_t));
  buffer.print_length = print_bytes;
  std::memcpy(buffer.paths, substitute.c_str(), sub_bytes + sizeof(wchar_t));
  std::memcpy(reinterpret_cast<std::byte*>(buffer.paths) + buffer.print_offset, print.c_str(),
              print_bytes + sizeof(wchar_t));
  // The 8 stands for the four offset and length fields, and the last term for both terminating
  // zeros. For C:\out that is 8 + 20 + 12 + 4 = 44.
  buffer.data_length = static_cast<WORD>(8u + std::size_t{sub_bytes} + print_bytes + 2 * sizeof(wchar_t));
  DWORD returned = 0;
  // The input size is the 8-byte header plus data_length, 52 bytes for C:\out, and not the size of
  // the whole struct, because the call checks that the two lengths agree.
  const BOOL made = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &buffer,
                                      static_cast<DWORD>(8u + static_cast<unsigned>(buffer.data_length)), nullptr, 0, &returned, nullptr);
  ::CloseHandle(handle);
  // A successful call is not enough: the entry must also read back as a reparse point, or the
  // tests would run against a plain folder.
  return made != FALSE && is_reparse_point(at);
}

// Makes `at` a symbolic link to `target`; false where the system will not
// (no privilege and no developer mode).
bool make_symlink(const fs::path& at, const fs::path& target, bool folder) {
  // Windows records in the link whether it leads to a folder or a file, so the flag has to match
  // the target. The second flag lets developer mode stand in for the privilege.
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  return ::CreateSymbolicLinkW(at.c_str(), target.c_str(), flags) != FALSE && is_reparse_point(at);
}

// Unlike fs::exists, this does not follow a link, so one whose target is gone still counts as
// present.
bool exists_as_entry(const fs::path& at) { return ::GetFileAttributesW(at.c_str()) != INVALID_FILE_ATTRIBUTES; }

class DirHandleWindowsTest : public ::testing::Test {
 protected:
  DirHandleWindowsTest() {
    testing::write_file(outside_ / "keep.txt", to_bytes("outside"));
    fs::create_directories(root_);
  }
  // Each call opens a new handle. Used as a temporary, it is closed at the end of the statement
  // and does not linger on the root while the test changes it.
  DirHandle root() {
    auto opened = DirHandle::open_root(root_);
    EXPECT_TRUE(opened.ok());
    return std::move(opened).value();
  }

  // Declared before the two paths because they are built from it in declaration order.
  testing::TempDir tmp_;
  fs::path root_ = tmp_.path() / "root";
  fs::path outside_ = tmp_.path() / "outside";
};

// How a reparse point leading out of the root is made.
struct ReparseKind {
  const char* name;
  // Returns false where this kind cannot be made, so that a test can skip it and still run the
  // other.
  std::function<bool(const fs::path& at, const fs::path& target, bool folder)> make;
};

const ReparseKind REPARSE_KINDS[] = {
    {"junction", [](const fs::path& at, const fs::path& target, bool folder) {
       // A junction can lead only to a folder, so a request for a link to a file is turned down.
       return folder && make_junction(at, target);
     }},
    {"symbolic link", make_symlink},
};

TEST_F(DirHandleWindowsTest, AReparsePointInAFoldersPlaceIsRefusedOrReplacedNeverFollowed) {
  for (const ReparseKind& kind : REPARSE_KINDS) {
    SCOPED_TRACE(kind.name);
    fs::remove_all(root_ / "sub");
    fs::create_directories(root_ / "sub");
    if (!kind.make(root_ / "sub" / "a", outside_, true)) {
      std::printf("cannot make a %s here; skipped\n", kind.name);
      continue;
    }
    ASSERT_TRUE(is_reparse_point(root_ / "sub" / "a"));

    // Without MissingDir::Create the reparse point is refused and stays in place for the checks
    // that follow.
    auto refused = root().open_dir("sub/a");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(render_error(refused.error()), REFUSED);
    // The file does exist behind the link, so the refusal shows that the walk stopped at "a" and
    // did not look further.
    auto through = root().open_file("sub/a/keep.txt");
    ASSERT_FALSE(through.ok());
    EXPECT_EQ(render_error(through.error()), REFUSED);
    const auto status = root().open_dir("sub")->entry_status("a");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->kind, EntryKind::Link);
    auto listed = root().open_dir("sub")->list();
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_FALSE(listed->front().is_dir);

    // With Create the link gives way to a real, new folder of the same name, while the folder it
    // pointed to keeps its file.
    auto created = root().open_dir("sub/a", MissingDir::Create);
    ASSERT_TRUE(created.ok()) << render_error(created.error());
    EXPECT_FALSE(is_reparse_point(root_ / "sub" / "a"));
    EXPECT_TRUE(fs::is_directory(root_ / "sub" / "a"));
    EXPECT_TRUE(fs::exists(outside_ / "keep.txt"));
  }
}

TEST_F(DirHandleWindowsTest, AReparsePointInAFilesPlaceIsNotReadAndGoesAsAnEntry) {
  if (!make_symlink(root_ / "f", outside_ / "keep.txt", false)) GTEST_SKIP() << "no symbolic links here";
  auto reader = root().open_file("f");
  ASSERT_FALSE(reader.ok());
  EXPECT_EQ(render_error(reader.error()), REFUSED);
  EXPECT_EQ(root().entry_status("f")->kind, EntryKind::Link);
  // Opening a lock file must refuse the link as well, or the lock would be taken on a file outside
  // the root.
  auto lock = LockFile::open(root(), "f");
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(render_error(lock.error()), REFUSED);

  ASSERT_TRUE(root().remove_entry("f").ok());
  EXPECT_FALSE(exists_as_entry(root_ / "f"));
  EXPECT_EQ(testing::read_file(outside_ / "keep.txt"), to_bytes("outside"));
}

TEST_F(DirHandleWindowsTest, RemoveTreeRemovesReparsePointsAsEntriesAndKeepsTheirTargets) {
  for (const ReparseKind& kind : REPARSE_KINDS) {
    SCOPED_TRACE(kind.name);
    testing::write_file(root_ / "tree" / "deep" / "file", to_bytes("x"));
    if (!kind.make(root_ / "tree" / "deep" / "out", outside_, true)) {
      std::printf("cannot make a %s here; skipped\n", kind.name);
      // The tree was already written when making the link failed, so it is cleared before the next
      // kind starts.
      fs::remove_all(root_ / "tree");
      continue;
    }
    ASSERT_TRUE(root().remove_tree("tree").ok());
    EXPECT_FALSE(exists_as_entry(root_ / "tree"));
    EXPECT_EQ(testing::read_file(outside_ / "keep.txt"), to_bytes("outside"));

    // An ASSERT and not a skip: this kind was made a moment ago in the same round, so it has to
    // work again.
    ASSERT_TRUE(kind.make(root_ / "linked", outside_, true));
    ASSERT_TRUE(remove_tree_below(root(), "linked").ok());
    EXPECT_FALSE(exists_as_entry(root_ / "linked"));
    EXPECT_EQ(testing::read_file(outside_ / "keep.txt"), to_bytes("outside"));
  }
}

// POSIX lets a folder's owner replace or remove a file whatever its own
// permissions say; so does the file layer on Windows with a read-only file.
TEST_F(DirHandleWindowsTest, AReadOnlyFileIsReplacedAndRemovedLikeAnyOther) {
  const fs::path file = root_ / "ro.txt";
  for (const char* action : {"replace", "remove", "rename over"}) {
    SCOPED_TRACE(action);
    testing::write_file(file, to_bytes("old"));
    // Plain Windows calls refuse to delete or overwrite a file with this attribute, which is what
    // the three actions have to get past.
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    const DirHandle dir = root();
    if (std::string(action) == "replace") {
      auto written = write_atomic(dir, "ro.txt", to_bytes("new"));
    ASSERT_TRUE(written.ok()) << render_error(written.error());
      EXPECT_EQ(testing::read_file(file), to_bytes("new"));
    } else if (std::string(action) == "remove") {
      ASSERT_TRUE(dir.remove_entry("ro.txt").ok());
      EXPECT_FALSE(exists_as_entry(file));
    } else {
      // Here the read-only file is the target of the rename, and afterwards it must hold the other
      // file's bytes.
      testing::write_file(root_ / "other", to_bytes("other"));
      ASSERT_TRUE(dir.rename("other", "ro.txt").ok());
      EXPECT_EQ(testing::read_file(file), to_bytes("other"));
    }
    ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    // The form with an error code does not throw; after the "remove" round there is no file left
    // to delete.
    std::error_code ec;
    fs::remove(file, ec);
  }
}

TEST_F(DirHandleWindowsTest, NamesPastMaxPathAreWrittenReadListedAndRemoved) {
  fs::path deep;
  // 40 names of 10 characters with 39 separators make 439 characters, past the 260 of MAX_PATH
  // even before the root is added.
  for (int i = 0; i < 40; ++i) deep /= "folder" + std::to_string(1000 + i);
  ASSERT_GT((root_ / deep).native().size(), 260u);
  const DirHandle handle = root();
  auto folder = handle.open_dir(deep, MissingDir::Create);
  ASSERT_TRUE(folder.ok()) << render_error(folder.error());
  // A single name of 200 characters stays within the 255 that NTFS allows, so only the whole path
  // is too long.
  const std::string long_name(200, 'n');
  ASSERT_TRUE(write_atomic(*folder, long_name, to_bytes("deep")).ok());
  {
    auto reader = handle.open_file(deep / long_name);
    ASSERT_TRUE(reader.ok()) << render_error(reader.error());
    EXPECT_EQ(reader->status()->size, 4u);
  }  // closed: before Windows 10 an open file only goes when its last handle does
  auto listed = folder->list();
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().name, long_name);
  // Assigning over `folder` closes its handle on the deepest folder, which could otherwise keep
  // that folder, and so its parents, from going away.
  folder = handle.duplicate();  // no handle left on the tree
  auto removed = handle.remove_tree("folder1000");
  ASSERT_TRUE(removed.ok()) << render_error(removed.error());
  EXPECT_TRUE(fs::is_empty(root_));
}

struct NameCase {
  const char* name;
  // Borrowed from a string in the test, which has to outlive the rows.
  const char* error;
};

// A name is one plain name: no separator, no "..", no stream after ':'.
TEST_F(DirHandleWindowsTest, EntryNamesThatAreNoPlainNameAreRefused) {
  const std::string invalid = render_error(os_error(ERROR_INVALID_NAME));
  const NameCase cases[] = {
      {"..", invalid.c_str()}, {"a\\b", invalid.c_str()}, {"a/b", invalid.c_str()}, {"f:stream", invalid.c_str()},
  };
  // With "f" in place, "f:stream" would name a second data stream of an existing file, so the
  // refusal cannot come from a missing file.
  testing::write_file(root_ / "f", to_bytes("x"));
  for (const NameCase& row : cases) {
    SCOPED_TRACE(row.name);
    auto written = write_atomic(root(), row.name, to_bytes("y"));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(render_error(written.error()), row.error);
  }
  EXPECT_EQ(testing::read_file(root_ / "f"), to_bytes("x"));
}

// The system's own words (they differ between Windows and Wine), on one
// line, without the closing full stop, then the code.
TEST(OsErrorWindows, SystemTextOnOneLineWithTheCode) {
  for (const int code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_CANT_ACCESS_FILE}) {
    SCOPED_TRACE(code);
    const std::string text = render_error(os_error(code));
    const std::string suffix = " (os error " + std::to_string(code) + ")";
    // Strictly longer, so the subtraction below cannot wrap around and `words` has a last
    // character to look at.
    ASSERT_GT(text.size(), suffix.size());
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
    const std::string words = text.substr(0, text.size() - suffix.size());
    EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(words.back(), '.');
    EXPECT_NE(words.back(), ' ');
    // A generic fallback text would pass the checks above, so it is ruled out by name.
    EXPECT_NE(words, "Unknown error");
    // The overload taking a std::error_code has to give the same text as the one taking the bare
    // number.
    EXPECT_EQ(render_error(os_error(std::error_code(code, std::system_category()))), text);
  }
}

TEST_F(DirHandleWindowsTest, WriteAtomicKeepsAnExistingTargetWhenAskedAndLocksExclude) {
  const fs::path target = root_ / "t";
  auto written = write_atomic(target, to_bytes("one"));
  ASSERT_TRUE(written.ok()) << render_error(written.error());
  // IfExists::Fail turns the existing target into an error, where the default replaces it, as the
  // read-only test relies on.
  auto again = write_atomic(target, to_bytes("two"), FileMode::Regular, DirectorySync::Now, IfExists::Fail);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(render_error(again.error()), render_error(os_error(ERROR_ALREADY_EXISTS)));
  EXPECT_EQ(testing::read_file(target), to_bytes("one"));
  // The refused write must not leave its part file beside the target.
  EXPECT_FALSE(exists_as_entry(part_path(target)));

  // Two separate opens of one file, so the exclusion is tested between two handles within a single
  // process.
  auto first = LockFile::open(root_ / "lock");
  auto second = LockFile::open(root_ / "lock");
  ASSERT_TRUE(first.ok() && second.ok());
  // The star unwraps the result: a lock held elsewhere is a successful call that yields false, not
  // an error.
  EXPECT_TRUE(*first->try_lock());
  EXPECT_FALSE(*second->try_lock());
  // Releasing the first lock is enough for the second to succeed, although the first object still
  // exists.
  first->release();
  EXPECT_TRUE(*second->try_lock());
}

}  // namespace
}  // namespace quellan
