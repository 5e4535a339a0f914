#include "install/install_dirs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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
  // One folder directly below "sites" each: "/" and "\" are written
  // "%2F" and "%5C", and "%" itself "%25".
  const Row rows[] = {
      {"http://127.0.0.1:8080", "/data/sites/127.0.0.1_8080"},
      {"https://127.0.0.1:8443/beta", "/data/sites/127.0.0.1_8443%2Fbeta"},
      {"http://[::1]:9000", "/data/sites/[__1]_9000"},
      {"10.0.0.2:9000", "/data/sites/10.0.0.2_9000"},
      {default_site_in_other_case(),
       "/data/sites/" + default_site_in_other_case().substr(DEFAULT.find("://") + 3)},
      {DEFAULT + "/beta", "/data/sites/" + default_host() + "%2Fbeta"},
      {"https://", "/data/sites/https_"},  // the slashes go first
      {"https://h/a%20b", "/data/sites/h%2Fa%2520b"},
      {"https://h/a%2Fb", "/data/sites/h%2Fa%252Fb"},
      {"https://h\\a", "/data/sites/h%5Ca"},
      {"https://a/./b", "/data/sites/a%2F.%2Fb"},
      {"https://a//b", "/data/sites/a%2F%2Fb"},
      {"https://...", "/data/sites/..."},
      {"https://..:80", "/data/sites/.._80"},
      {"https://a..b/.x", "/data/sites/a..b%2F.x"},
      // Dots and separators that would lead out of "sites", or name it, as
      // parts of a path are only letters of one folder name.
      {"https://../x", "/data/sites/..%2Fx"},
      {"https://a/../b", "/data/sites/a%2F..%2Fb"},
      {"https://a/..", "/data/sites/a%2F.."},
      {"https://a\\..\\b", "/data/sites/a%5C..%5Cb"},
      {"https:///etc", "/data/sites/%2Fetc"},
      {"https://\\x", "/data/sites/%5Cx"},
      {"https://./a", "/data/sites/.%2Fa"},
      {"https://.\\a", "/data/sites/.%5Ca"},
      {"/x", "/data/sites/%2Fx"},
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

// A key that is "", "." or ".." would make the sites directory itself, or
// the data directory, the site's folder: every other site's would lie inside.
TEST(InstallDirs, RefusesAKeyThatNamesNoFolderOfItsOwn) {
  for (std::string url : {"https://..", "https://.", "", "..", "."}) {
    SCOPED_TRACE(url);
    Result<InstallDirs> dirs = install_dirs(Site::from_text(url), DATA);
    ASSERT_FALSE(dirs.ok());
    EXPECT_EQ(render_error(dirs.error()),
              "site " + url + " would install outside the sites directory");
  }
  // The message quotes the site URL, its trailing slashes gone.
  for (std::string text : {"https://../", "///"}) {
    SCOPED_TRACE(text);
    Result<InstallDirs> dirs = install_dirs(Site::from_text(text), DATA);
    ASSERT_FALSE(dirs.ok());
    EXPECT_EQ(render_error(dirs.error()),
              "site " + Site::from_text(text).url() + " would install outside the sites directory");
  }
}

// Whether `inner` is `outer` or lies below it, by whole components.
bool lies_within(const path& inner, const path& outer) {
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

// One site's address may continue another's; neither's folders, nor the
// folder holding them, may then hold the other's: a run prunes its game
// folder and removes its staging folder.
TEST(InstallDirs, NoSitesFoldersLieInsideAnothers) {
  const std::pair<std::string, std::string> pairs[] = {
      {"http://h:1", "http://h:1/game"},
      {"http://h:1", "http://h:1/staging"},
      {"http://h:1/a", "http://h:1/a/b"},
      {"http://h:1/a", "http://h:1/a/game"},
      {"http://h:1", "http://h:1\\game"},
      {"http://h:1", "http://h:1//game"},
      {"http://h:1/a", "http://h:1/a%2Fgame"},
      {"https://a", "https://a/../a/game"},
      {DEFAULT, DEFAULT + "/game"},
  };
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(first + " and " + second);
    const Result<InstallDirs> a = install_dirs(Site::from_text(first), DATA, SelfUpdate::On);
    const Result<InstallDirs> b = install_dirs(Site::from_text(second), DATA, SelfUpdate::On);
    ASSERT_TRUE(a.ok()) << render_error(a.error());
    ASSERT_TRUE(b.ok()) << render_error(b.error());
    for (const auto& [one, other] : {std::pair(&*a, &*b), std::pair(&*b, &*a)}) {
      std::vector<path> holders = {one->game, one->staging};
      if (one->launcher) holders.push_back(*one->launcher);
      // The default site's folder is the data directory, which holds "sites".
      if (one->game.parent_path() != DATA) holders.push_back(one->game.parent_path());
      for (const path& holder : holders) {
        for (const path& folder : {other->game, other->staging}) {
          EXPECT_FALSE(lies_within(folder, holder)) << folder << " lies within " << holder;
        }
      }
    }
  }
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
