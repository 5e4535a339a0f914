// A disk that fills up during an update (after the run found room enough to
// start), made by a preloaded library that fails writes below one directory
// with ENOSPC once a byte budget is spent: quellan-update must fail with the
// system's message alone, damage no listed file, and the next run with space
// again must finish, fetching no chunk that had landed in a ".part".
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

struct DiskFullCase {
  const char* name;
  int installed;  // the release installed before (0: none); the run goes to the next
  // Bytes that still fit, given the release installed and the one to install.
  std::function<std::uint64_t(const SiteFiles& before, const SiteFiles& after)> budget;
};

std::uint64_t total_size(const SiteFiles& files) {
  std::uint64_t total = 0;
  for (const auto& [path, file] : files) total += file.content.size();
  return total;
}

const DiskFullCase DISK_FULL_CASES[] = {
    {"FillsDuringTheDownload", 0, [](const SiteFiles&, const SiteFiles& after) { return total_size(after) * 2 / 5; }},
    // Chunks cut from the installed files are written before anything is downloaded.
    {"FillsDuringTheSalvage", 1, [](const SiteFiles&, const SiteFiles&) { return 100 * KIB; }},
    {"FullAtTheFirstWrite", 1, [](const SiteFiles&, const SiteFiles&) { return std::uint64_t{0}; }},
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

  const auto failed = update_on_a_full_disk(dirs.game, row.budget(before, after));
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(failed.last_error_line(), "No space left on device (os error 28)") << failed.err;
  EXPECT_EQ(testing::not_old_or_new(dirs.game, before, after), std::vector<std::string>{});
  const std::set<std::string> landed = testing::chunks_in_parts(dirs.game, after, testing::SYNTHETIC_EXECUTABLE);

  // Space again: the next run completes and fetches nothing that had landed.
  const std::size_t requests_before = site_.request_count();
  const auto completed = update();
  ASSERT_EQ(completed.exit_status, 0) << completed.err;
  for (const std::string& id : site_.chunks_requested_since(requests_before)) {
    EXPECT_FALSE(landed.contains(id)) << id << " had landed in a .part, yet was fetched again";
  }
  EXPECT_EQ(testing::not_exactly(dirs.game, after), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Reliability, DiskFull, ::testing::ValuesIn(DISK_FULL_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quellan
