// A disk that fills up during an update, made by a preloaded library that
// fails writes below one directory with ENOSPC once a byte budget is spent:
// quellan-update must fail with the system's message alone, damage no listed
// file, and the next run with space again must finish, fetching no chunk that
// was already staged.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "install_checks.hpp"
#include "synthetic_game.hpp"
#include "tool_process.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using testing::SiteFiles;
using testing::SyntheticSite;

constexpr std::uint64_t SEED = 77;
constexpr std::uint64_t KIB = 1024;

enum class FullDirectory { Staging, Game };

struct DiskFullCase {
  const char* name;
  int installed;  // the release installed before (0: none); the run goes to the next
  FullDirectory full;
  // Bytes that still fit, given the release installed and the one to install.
  std::function<std::uint64_t(const SiteFiles& before, const SiteFiles& after)> budget;
  // Every chunk was staged before the disk filled: the next run fetches none.
  bool all_staged_first = false;
};

std::uint64_t total_size(const SiteFiles& files) {
  std::uint64_t total = 0;
  for (const auto& [path, file] : files) total += file.content.size();
  return total;
}

const DiskFullCase DISK_FULL_CASES[] = {
    {"StagingFillsDuringTheDownload", 0, FullDirectory::Staging,
     [](const SiteFiles&, const SiteFiles& after) { return total_size(after) * 2 / 5; }},
    // Chunks cut from the installed files are staged before anything is downloaded.
    {"StagingFillsDuringTheSalvage", 1, FullDirectory::Staging,
     [](const SiteFiles&, const SiteFiles&) { return 100 * KIB; }},
    {"GameDirectoryFullAtTheFirstFile", 1, FullDirectory::Game,
     [](const SiteFiles&, const SiteFiles&) { return std::uint64_t{0}; }, true},
    // "bin/game" is the first outdated file and goes in; "data/assets.pak" does not.
    {"GameDirectoryFillsAfterTheFirstFile", 1, FullDirectory::Game,
     [](const SiteFiles&, const SiteFiles& after) {
       return after.at(testing::SYNTHETIC_EXECUTABLE).content.size() + 100 * KIB;
     },
     true},
};

void PrintTo(const DiskFullCase& row, std::ostream* out) { *out << row.name; }

class DiskFull : public ::testing::TestWithParam<DiskFullCase> {
 protected:
  testing::ToolOutcome update(const std::map<std::string, std::string>& extra = {}) {
    std::map<std::string, std::string> environment = {
        {"XDG_DATA_HOME", site_.xdg_data_home().string()}};
    environment.insert(extra.begin(), extra.end());
    return testing::run_tool(QUELLAN_UPDATE_TOOL, {"--site", site_.url()}, environment);
  }

  testing::ToolOutcome update_on_a_full_disk(const fs::path& dir, std::uint64_t budget) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return update(
        {{"LD_PRELOAD", QUELLAN_DISK_FULL_SHIM},
         {"QUELLAN_FULL_DIR", dir.string()},
         {"QUELLAN_FULL_AFTER", std::to_string(budget)},
         // The shim comes before the sanitizer's runtime.
         {"ASAN_OPTIONS", std::string(asan == nullptr ? "" : asan) + ":verify_asan_link_order=0"}});
  }

  SyntheticSite site_{SEED};
};

TEST_P(DiskFull, FailsWithTheSystemMessageAndLosesNothing) {
  const DiskFullCase& row = GetParam();
  const InstallDirs dirs = site_.dirs();
  SiteFiles before;
  if (row.installed > 0) {
    before = site_.publish(row.installed);
    const auto installed = update();
    ASSERT_EQ(installed.exit_status, 0) << installed.err;
  }
  const SiteFiles after = site_.publish(row.installed + 1);

  const fs::path full_dir = row.full == FullDirectory::Staging ? dirs.staging : dirs.game;
  const auto failed = update_on_a_full_disk(full_dir, row.budget(before, after));
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(failed.last_error_line(), "No space left on device (os error 28)") << failed.err;
  EXPECT_EQ(testing::not_old_or_new(dirs.game, before, after), std::vector<std::string>{});
  std::vector<std::string> bad;
  const std::set<std::string> staged = testing::staged_chunks(dirs.staging, &bad);
  EXPECT_EQ(bad, std::vector<std::string>{}) << "staged chunks that are not what their name says";

  // Space again: the next run completes and fetches nothing that was staged.
  const std::size_t requests_before = site_.request_count();
  const auto completed = update();
  ASSERT_EQ(completed.exit_status, 0) << completed.err;
  const auto fetched = site_.chunks_requested_since(requests_before);
  for (const std::string& id : fetched) {
    EXPECT_FALSE(staged.contains(id)) << id << " was staged, yet fetched again";
  }
  if (row.all_staged_first) {
    EXPECT_EQ(fetched, std::vector<std::string>{});
  }
  EXPECT_EQ(testing::not_exactly(dirs.game, after), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Reliability, DiskFull, ::testing::ValuesIn(DISK_FULL_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quellan
