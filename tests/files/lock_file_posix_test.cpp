// The lock file on POSIX: who may open it, what is refused at its name, and
// a lock file replaced under a run that is about to lock it.
#include "files/lock_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/dir_handle.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"
#include "tree_state.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::to_bytes;

// Both ways a lock file is opened: by its path, and by its name in an open folder.
enum class OpenedBy { Path, Folder };

class LockFileTest : public ::testing::Test {
 protected:
  Result<LockFile> open_lock(OpenedBy by = OpenedBy::Path) const {
    if (by == OpenedBy::Path) return LockFile::open(lock_);
    Result<DirHandle> folder = DirHandle::open_root(tmp_.path());
    if (!folder) return std::move(folder).error();
    return LockFile::open(*folder, "lock");
  }
  // Opens the lock file and takes its lock; the error's text when either fails.
  static std::string lock_result(Result<LockFile>& file) {
    if (!file) return render_error(file.error());
    const Result<bool> taken = file->try_lock();
    if (!taken) return render_error(taken.error());
    return *taken ? "taken" : "held elsewhere";
  }
  static struct stat status_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
  }
  // The folder's entries, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(tmp_.path())) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }

  testing::TempDir tmp_;
  fs::path lock_ = tmp_ / "lock";
};

// An open file description of `path` holding its lock, as another user's
// process that opened the file while it was open to all would.
class HeldElsewhere {
 public:
  explicit HeldElsewhere(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldElsewhere() { ::close(fd_); }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;

 private:
  int fd_;
};

TEST_F(LockFileTest, NewLockFileIsForItsOwnerOnlyWhateverTheUmask) {
  struct Row {
    const char* name;
    OpenedBy by;
    mode_t umask;
  };
  const Row rows[] = {
      {"by path, usual umask", OpenedBy::Path, 022},
      {"by path, no umask", OpenedBy::Path, 0},
      {"in a folder, no umask", OpenedBy::Folder, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(lock_);
    const mode_t previous = ::umask(row.umask);
    Result<LockFile> file = open_lock(row.by);
    ::umask(previous);
    EXPECT_EQ(lock_result(file), "taken");
    EXPECT_EQ(status_of(lock_).st_mode & 07777, 0600);
  }
}

// A lock file that others could open (as every install made one before) is
// replaced by a new one for its owner only, without a word: whoever opened
// the old one, and holds its lock, no longer keeps this run from locking.
// The new file is made as "lock.new": one left by a run that ended halfway
// is used, or replaced when others could open it too. A lock file with a
// second name (an install copied with hard links) is replaced the same way,
// and its other name keeps the old file.
TEST_F(LockFileTest, LockFileOthersCanOpenIsReplacedAndAnOldOpenDoesNotBlock) {
  struct Row {
    const char* name;
    OpenedBy by;
    mode_t mode;
    std::optional<mode_t> leftover;  // a "lock.new" with these permissions, held when loose
    bool second_name = false;        // "other-name" is a hard link to it
  };
  const Row rows[] = {
      {"readable by all, by path", OpenedBy::Path, 0644, std::nullopt},
      {"readable by all, in a folder", OpenedBy::Folder, 0644, std::nullopt},
      {"open to its group", OpenedBy::Path, 0660, std::nullopt},
      {"writable by others only", OpenedBy::Folder, 0602, std::nullopt},
      {"readable by all, a leftover new file", OpenedBy::Path, 0644, 0600},
      {"readable by all, a loose leftover new file", OpenedBy::Folder, 0644, 0644},
      {"owner-only with a second name, by path", OpenedBy::Path, 0600, std::nullopt, true},
      {"readable by all with a second name, in a folder", OpenedBy::Folder, 0644, std::nullopt, true},
  };
  const fs::path replacement = tmp_ / "lock.new";
  const fs::path other_name = tmp_ / "other-name";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(other_name);
    testing::write_file(lock_, to_bytes("old"));
    ASSERT_EQ(::chmod(lock_.c_str(), row.mode), 0);
    if (row.second_name) fs::create_hard_link(lock_, other_name);
    const ino_t old_file = status_of(lock_).st_ino;
    const HeldElsewhere other_user(lock_);
    std::optional<HeldElsewhere> other_user_on_leftover;
    if (row.leftover) {
      testing::write_file(replacement, to_bytes(""));
      ASSERT_EQ(::chmod(replacement.c_str(), *row.leftover), 0);
      if ((*row.leftover & 077) != 0) other_user_on_leftover.emplace(replacement);
    }

    Result<LockFile> file = open_lock(row.by);
    EXPECT_EQ(lock_result(file), "taken");
    const struct stat now = status_of(lock_);
    EXPECT_NE(now.st_ino, old_file);
    EXPECT_TRUE(S_ISREG(now.st_mode));
    EXPECT_EQ(now.st_mode & 07777, 0600);
    if (row.second_name) {
      EXPECT_EQ(names(), (std::vector<std::string>{"lock", "other-name"}));
      EXPECT_EQ(status_of(other_name).st_ino, old_file);
    } else {
      EXPECT_EQ(names(), std::vector<std::string>{"lock"});  // nothing left beside it
    }

    // The new file is the lock: a second open waits for this one.
    Result<LockFile> second = open_lock(row.by);
    EXPECT_EQ(lock_result(second), "held elsewhere");
    file->release();
    EXPECT_EQ(lock_result(second), "taken");
  }
}

// Only a plain file is locked. Anything else at the name is refused and left
// as it is, and a link is never followed (what it leads to is neither made
// nor changed).
TEST_F(LockFileTest, WhatIsNotAPlainFileIsRefusedAndLeftAlone) {
  const fs::path target = tmp_ / "target";
  struct Row {
    const char* name;
    std::function<void()> arrange;
    const char* error;
  };
  const Row rows[] = {
      {"link to a file", [&] { testing::write_file(target, to_bytes("kept")); fs::create_symlink(target, lock_); },
       "Too many levels of symbolic links (os error 40)"},
      {"link to nothing", [&] { fs::create_symlink(target, lock_); },
       "Too many levels of symbolic links (os error 40)"},
      {"loose file behind a link", [&] {
         testing::write_file(target, to_bytes("kept"));
         fs::permissions(target, fs::perms(0644));
         fs::create_symlink(target, lock_);
       },
       "Too many levels of symbolic links (os error 40)"},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(lock_.c_str(), 0600), 0); }, "not a regular file"},
      {"folder", [&] { fs::create_directory(lock_); }, "Is a directory (os error 21)"},
  };
  for (const Row& row : rows) {
    for (const OpenedBy by : {OpenedBy::Path, OpenedBy::Folder}) {
      SCOPED_TRACE(std::string(row.name) + (by == OpenedBy::Path ? ", by path" : ", in a folder"));
      fs::remove_all(lock_);
      fs::remove(target);
      row.arrange();
      const auto before = testing::tree_state(tmp_.path());

      Result<LockFile> file = open_lock(by);
      EXPECT_EQ(lock_result(file), row.error);
      EXPECT_EQ(testing::tree_state(tmp_.path()), before);
    }
  }
}

// Another user's file at the lock's name is theirs to hold: refused, left
// as it is. Only root can give a file away, to show this.
TEST_F(LockFileTest, LockFileOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file that belongs to another user";
  constexpr uid_t OTHER_USER = 65534;
  for (const mode_t mode : {mode_t{0600}, mode_t{0644}}) {
    SCOPED_TRACE(mode);
    testing::write_file(lock_, to_bytes("theirs"));
    ASSERT_EQ(::chmod(lock_.c_str(), mode), 0);
    ASSERT_EQ(::chown(lock_.c_str(), OTHER_USER, OTHER_USER), 0);
    const ino_t theirs = status_of(lock_).st_ino;

    Result<LockFile> file = open_lock();
    EXPECT_EQ(lock_result(file), "the lock file belongs to another user");
    const struct stat now = status_of(lock_);
    EXPECT_EQ(now.st_ino, theirs);
    EXPECT_EQ(now.st_uid, OTHER_USER);
    EXPECT_EQ(now.st_mode & 07777, mode);
  }
}

// Another run may replace the lock file between this run's open and its
// lock (it found the file open to others). This run then locks the file the
// name holds now, never the one it opened first: two runs never each hold a
// lock on a different file.
TEST_F(LockFileTest, LockFileReplacedAfterTheOpenIsLockedByItsNewFile) {
  for (const bool new_file_held : {true, false}) {
    SCOPED_TRACE(new_file_held ? "the new file is held" : "the new file is free");
    fs::remove(lock_);
    Result<LockFile> file = open_lock();
    ASSERT_TRUE(file.ok()) << render_error(file.error());
    testing::write_file(tmp_ / "replacement", to_bytes(""));
    fs::permissions(tmp_ / "replacement", fs::perms(0600));
    fs::rename(tmp_ / "replacement", lock_);

    if (new_file_held) {
      const HeldElsewhere other_run(lock_);
      EXPECT_EQ(lock_result(file), "held elsewhere");
    } else {
      EXPECT_EQ(lock_result(file), "taken");
      Result<LockFile> second = open_lock();
      EXPECT_EQ(lock_result(second), "held elsewhere");
    }
  }
}

// Runs that start at once, each with its own open of the lock file: exactly
// one of them holds it, also when they all find a loose file to replace.
TEST_F(LockFileTest, RunsStartingAtOnceHaveOneHolder) {
  constexpr std::size_t RUNS = 8;
  for (const bool loose : {false, true}) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(std::string(loose ? "a loose lock file" : "no lock file") + ", round " + std::to_string(round));
      fs::remove(lock_);
      if (loose) {
        testing::write_file(lock_, to_bytes(""));
        ASSERT_EQ(::chmod(lock_.c_str(), 0644), 0);
      }
      std::vector<std::string> outcomes(RUNS);
      std::vector<std::optional<LockFile>> held(RUNS);
      std::latch start(static_cast<std::ptrdiff_t>(RUNS));
      std::vector<std::thread> runs;
      for (std::size_t i = 0; i < RUNS; ++i) {
        runs.emplace_back([&, i] {
          start.arrive_and_wait();
          Result<LockFile> file = open_lock(i % 2 == 0 ? OpenedBy::Path : OpenedBy::Folder);
          outcomes[i] = lock_result(file);
          if (file) held[i].emplace(std::move(file).value());  // kept until every run has tried
        });
      }
      for (std::thread& run : runs) run.join();
      EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), "taken"), 1);
      EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), "held elsewhere"), static_cast<std::ptrdiff_t>(RUNS) - 1);
      EXPECT_EQ(status_of(lock_).st_mode & 07777, 0600);
      EXPECT_EQ(names(), std::vector<std::string>{"lock"});
    }
  }
}

}  // namespace
}  // namespace quellan
