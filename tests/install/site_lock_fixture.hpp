// The site lock tests' fixture: an update run's folders and site, the lock
// file's place, and a small game.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/site_lock.hpp"
#include "seeded_bytes.hpp"
#include "tree_state.hpp"
#include "update_run_fixture.hpp"

namespace quellan {

namespace fs = std::filesystem;
using testing::seeded_bytes;
using testing::SiteFiles;

inline const SiteFiles GAME = {
    {"bin/game", {seeded_bytes(400'000, 61), true}},
    {"data/a.pak", {seeded_bytes(300'000, 62), false}},
};

inline void expect_installed(const fs::path& game, const SiteFiles& files) {
  std::vector<std::string> listed;
  for (const auto& [path, file] : files) {
    EXPECT_EQ(testing::read_file(game / path), file.content) << path;
    listed.push_back(path);
  }
  std::vector<std::string> present;
  for (const std::string& entry : testing::tree(game)) {
    if (!entry.ends_with("/")) present.push_back(entry);
  }
  EXPECT_EQ(present, listed);
}

// Whether this process can take the lock at `path` right now (and lets go of it).
inline bool lock_is_free(const fs::path& path) {
  Result<LockFile> file = LockFile::open(path);
  if (!file) return false;
  const Result<bool> taken = file->try_lock();
  return taken.ok() && *taken;
}

class SiteLockTest : public testing::UpdateRunTest {
 protected:
  fs::path lock_path() const { return site_folder(dirs_) / SITE_LOCK_FILE; }
  const ProgressSink quiet_ = [](std::uint64_t, std::uint64_t) {};
};

}  // namespace quellan
