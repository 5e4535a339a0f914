#include "install/install_dirs.hpp"

#include <gtest/gtest.h>

#include <string>

#include "default_site_names.hpp"
#include "quellan/build_settings.hpp"

namespace quellan {
namespace {

using std::filesystem::path;

const path DATA = "/data";
const std::string DEFAULT(DEFAULT_SITE);

using testing::default_host;
using testing::default_site_in_other_case;

TEST(InstallDirs, DefaultSiteUsesTheTopOfTheDataDirectory) {
  Result<InstallDirs> dirs = install_dirs(Site::default_site(), DATA);
  ASSERT_TRUE(dirs.ok()) << render_error(dirs.error());
  EXPECT_EQ(dirs->game, path("/data/game"));
  EXPECT_EQ(dirs->staging, path("/data/staging"));
  // The build decides whether the launcher replaces itself.
  EXPECT_EQ(dirs->launcher, SELF_UPDATE ? std::optional<path>("/data/launcher") : std::nullopt);
  EXPECT_EQ(dirs->data, DATA);
}

// Only the default site, and only with self-update on, has a launcher
// directory; the other directories are the same either way.
TEST(InstallDirs, LauncherDirectoryOnlyForTheDefaultSiteWithSelfUpdateOn) {
  struct Row {
    std::string url;
    SelfUpdate self_update;
    path base;
    std::optional<path> launcher;
  };
  const Row rows[] = {
      {DEFAULT, SelfUpdate::On, "/data", "/data/launcher"},
      {DEFAULT, SelfUpdate::Off, "/data", std::nullopt},
      {"http://127.0.0.1:8080", SelfUpdate::On, "/data/sites/127.0.0.1_8080", std::nullopt},
      {"http://127.0.0.1:8080", SelfUpdate::Off, "/data/sites/127.0.0.1_8080", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url + (row.self_update == SelfUpdate::On ? ", self-update on" : ", self-update off"));
    Result<InstallDirs> dirs = install_dirs(Site::from_text(row.url), DATA, row.self_update);
    ASSERT_TRUE(dirs.ok()) << render_error(dirs.error());
    EXPECT_EQ(dirs->game, row.base / "game");
    EXPECT_EQ(dirs->staging, row.base / "staging");
    EXPECT_EQ(dirs->launcher, row.launcher);
    EXPECT_EQ(dirs->data, DATA);
  }
}

TEST(InstallDirs, OtherSitesLiveBelowSitesAndHaveNoLauncher) {
  struct Row {
    std::string url;
    path base;
  };
  const Row rows[] = {
      {"http://127.0.0.1:8080", "/data/sites/127.0.0.1_8080"},
      {"https://127.0.0.1:8443/beta", "/data/sites/127.0.0.1_8443/beta"},
      {"http://[::1]:9000", "/data/sites/[__1]_9000"},
      {"10.0.0.2:9000", "/data/sites/10.0.0.2_9000"},
      {default_site_in_other_case(),
       "/data/sites/" + default_site_in_other_case().substr(DEFAULT.find("://") + 3)},
      {DEFAULT + "/beta", "/data/sites/" + default_host() + "/beta"},
      {"", "/data/sites"},  // empty key: the sites directory itself
      {"https://", "/data/sites/https_"},  // the slashes go first
      {"https://a/./b", "/data/sites/a/./b"},
      {"https://a//b", "/data/sites/a//b"},
      {"https://...", "/data/sites/..."},
      {"https://..:80", "/data/sites/.._80"},
      {"https://a..b/.x", "/data/sites/a..b/.x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    Result<InstallDirs> dirs = install_dirs(Site::from_text(row.url), DATA);
    ASSERT_TRUE(dirs.ok()) << render_error(dirs.error());
    EXPECT_EQ(dirs->game, row.base / "game");
    EXPECT_EQ(dirs->staging, row.base / "staging");
    EXPECT_EQ(dirs->launcher, std::nullopt);
    EXPECT_EQ(dirs->data, DATA);  // what lies between is below it, never followed
  }
}

TEST(InstallDirs, RefusesAKeyThatWouldLeaveTheSitesDirectory) {
  for (std::string url : {"https://..", "https://../x", "https://a/../b", "https://a/..",
                          "https://a\\..\\b", "https:///etc", "https://\\x", "https://.",
                          "https://./a", "https://.\\a", "/x"}) {
    SCOPED_TRACE(url);
    Result<InstallDirs> dirs = install_dirs(Site::from_text(url), DATA);
    ASSERT_FALSE(dirs.ok());
    EXPECT_EQ(render_error(dirs.error()),
              "site " + url + " would install outside the sites directory");
  }
  // The message quotes the site URL, its trailing slashes gone.
  Result<InstallDirs> dirs = install_dirs(Site::from_text("https://a/../"), DATA);
  ASSERT_FALSE(dirs.ok());
  EXPECT_EQ(render_error(dirs.error()), "site https://a/.. would install outside the sites directory");
}

TEST(InstallDirs, WithoutADataDirectoryThereIsNoInstall) {
  for (std::string url : {DEFAULT, std::string("http://127.0.0.1:8080")}) {
    SCOPED_TRACE(url);
    Result<InstallDirs> dirs = install_dirs(Site::from_text(url), std::nullopt);
    ASSERT_FALSE(dirs.ok());
    EXPECT_EQ(render_error(dirs.error()), "no home directory to install into");
    EXPECT_EQ(dirs.error().links().size(), 1u);
  }
}

}  // namespace
}  // namespace quellan
