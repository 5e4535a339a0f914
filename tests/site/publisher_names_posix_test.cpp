// File names a publish refuses because a player's disk cannot hold them:
// names Windows keeps for devices or cannot store, refused for Windows, and
// names that differ only in letter case, refused for every platform (a game
// is installed on case-insensitive disks too). POSIX only: such names can
// be created on a POSIX disk but not on a Windows one.
#include <gtest/gtest.h>

#include <fstream>

#include "publisher.hpp"
#include "scratch_dir.hpp"
#include "tree_state.hpp"

namespace quellan::site {
namespace {

namespace fs = std::filesystem;

constexpr Platform ALL_PLATFORMS[] = {Platform::LinuxX86_64, Platform::WindowsX86_64,
                                      Platform::MacOs};

// A game folder holding bin/game and the given files, a launcher beside it,
// and where its site goes.
class NamedFiles {
 public:
  explicit NamedFiles(const std::vector<std::string>& paths) {
    fs::create_directories(game() / "bin");
    std::ofstream(game() / "bin" / "game") << "#!/bin/sh\n";
    std::ofstream(dir_.path() / "launcher") << "launcher";
    for (const std::string& path : paths) {
      fs::create_directories((game() / path).parent_path());
      std::ofstream(game() / path) << path;
    }
  }

  [[nodiscard]] fs::path game() const { return dir_.path() / "game"; }
  [[nodiscard]] fs::path site() const { return dir_.path() / "site"; }

  [[nodiscard]] Result<PublishReport> publish_for(Platform platform) const {
    PublishRequest request;
    request.game_dir = game();
    request.launcher_file = dir_.path() / "launcher";
    request.executable = "bin/game";
    request.platform = platform;
    request.version = "1";
    request.level = 1;
    request.site = site();
    return publish(request, nullptr);
  }

 private:
  testing::ScratchDir dir_;
};

std::string rendered(const Result<PublishReport>& published) {
  return published ? std::string("published") : render_error(published.error());
}

struct NameRow {
  std::string path;    // of the file, below the game folder
  std::string reason;  // why Windows cannot hold it, as the message says
};

// Each device name bare, with an extension, in other letter cases and as a
// folder; a name ending in a dot or a space; control characters; each
// character Windows keeps for itself.
std::vector<NameRow> windows_name_rows() {
  std::vector<NameRow> rows;
  std::vector<std::string> devices = {"CON", "PRN", "AUX", "NUL"};
  for (const char* port : {"COM", "LPT"}) {
    for (char digit = '1'; digit <= '9'; ++digit) devices.push_back(port + std::string(1, digit));
    for (const char* superscript : {"\u00b9", "\u00b2", "\u00b3"}) devices.push_back(port + std::string(superscript));
  }
  for (const std::string& device : devices) {
    rows.push_back({device, device + " names the device " + device});
  }
  const std::vector<NameRow> others = {
      {"nul.txt", "nul.txt names the device nul"},
      {"Con.tar.gz", "Con.tar.gz names the device Con"},
      {"aux .txt", "aux .txt names the device aux"},
      {"data/lpt3.log", "lpt3.log names the device lpt3"},
      {"data/Aux/readme", "Aux names the device Aux"},
      {"readme.", "readme. ends in a dot"},
      {"data./a", "data. ends in a dot"},
      {"readme ", "readme  ends in a space"},
      {"a\tb", "a\\tb holds a control character"},
      {"a\nb", "a\\nb holds a control character"},
      {"a\x01" "b", "a\\u{1}b holds a control character"},
      {"a\x1f" "b", "a\\u{1f}b holds a control character"},
      {"a<b", "a<b holds the character <"},
      {"a>b", "a>b holds the character >"},
      {"note:1", "note:1 holds the character :"},
      {"a\"b", "a\"b holds the character \""},
      {"a|b", "a|b holds the character |"},
      {"a?b", "a?b holds the character ?"},
      {"a*b", "a*b holds the character *"},
  };
  rows.insert(rows.end(), others.begin(), others.end());
  return rows;
}

// The path as the message shows it: control characters written out.
std::string shown(const std::string& path) {
  std::string text;
  for (const char c : path) {
    if (c == '\t') {
      text += "\\t";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\x01') {
      text += "\\u{1}";
    } else if (c == '\x1f') {
      text += "\\u{1f}";
    } else {
      text += c;
    }
  }
  return text;
}

TEST(PublisherNamesPosixTest, NamesWindowsCannotHoldAreRefusedForWindowsOnly) {
  std::vector<std::string> all;
  for (const NameRow& row : windows_name_rows()) {
    SCOPED_TRACE(shown(row.path));
    const NamedFiles files({row.path});
    EXPECT_EQ(rendered(files.publish_for(Platform::WindowsX86_64)),
              "cannot publish for windows-x86_64: file " + shown(row.path) +
                  " has a name Windows cannot hold: " + row.reason);
    EXPECT_FALSE(fs::exists(files.site()));
    all.push_back(row.path);
  }
  // Together: no two of them differ only in letter case.
  for (const Platform platform : {Platform::LinuxX86_64, Platform::MacOs}) {
    const NamedFiles files(all);
    EXPECT_EQ(rendered(files.publish_for(platform)), "published") << platform_name(platform);
  }
}

TEST(PublisherNamesPosixTest, TheLauncherNameFollowsTheWindowsRules) {
  testing::ScratchDir dir;
  const NamedFiles files({});
  PublishRequest request;
  request.game_dir = files.game();
  request.launcher_file = dir.path() / "AUX.exe";
  std::ofstream(request.launcher_file) << "launcher";
  request.executable = "bin/game";
  request.platform = Platform::WindowsX86_64;
  request.site = files.site();
  EXPECT_EQ(rendered(publish(request, nullptr)),
            "cannot publish for windows-x86_64: file AUX.exe has a name Windows cannot hold: "
            "AUX.exe names the device AUX");
}

TEST(PublisherNamesPosixTest, NamesCloseToTheWindowsRulesArePublishedForWindows) {
  const NamedFiles files({"CONSOLE.txt", "com10", "COM0x", "LPT", "xnul", "NULL.txt", "auxiliary",
                          "CON_", "COM\u2074", ".hidden", "a..b", "a b", "data.d/a", "caf\u00e9",
                          "a~b", "a#b", "a%b", "a'b", "a[b]", "a;b", "a=b", "a+b,c"});
  EXPECT_EQ(rendered(files.publish_for(Platform::WindowsX86_64)), "published");
}

struct CaseRow {
  std::vector<std::string> paths;
  std::string problem;  // after "cannot publish for {platform}: "
};

TEST(PublisherNamesPosixTest, NamesThatDifferOnlyInLetterCaseAreRefusedForEveryPlatform) {
  const std::vector<CaseRow> rows = {
      {{"readme.txt", "README.TXT"}, "game files README.TXT and readme.txt differ only in letter case"},
      {{"Data/a.txt", "data/A.TXT"}, "game files Data/a.txt and data/A.TXT differ only in letter case"},
      {{"data/Maps/x", "data/b", "data/maps/X"},
       "game files data/Maps/x and data/maps/X differ only in letter case"},
      {{"readme", "README/notes"},
       "game file readme and the folder README of game file README/notes differ only in letter case"},
      {{"Readme", "data/x", "readme/notes"},
       "game file Readme and the folder readme of game file readme/notes differ only in letter case"},
      {{"Data/a.txt", "data/b.txt"},
       "game files Data/a.txt and data/b.txt lie in folders that differ only in letter case: Data and data"},
      {{"x/Sub/a", "x/sub/deep/b"},
       "game files x/Sub/a and x/sub/deep/b lie in folders that differ only in letter case: x/Sub and x/sub"},
      // Letters beyond ASCII: Latin-1, Latin Extended-A, Greek, Cyrillic, Armenian, full-width Latin.
      {{"caf\u00e9", "CAF\u00c9"}, "game files CAF\u00c9 and caf\u00e9 differ only in letter case"},
      {{"\u0142\u00f3d\u017a", "\u0141\u00d3D\u0179"},
       "game files \u0141\u00d3D\u0179 and \u0142\u00f3d\u017a differ only in letter case"},
      {{"\u03c9\u03bc\u03b5\u03b3\u03b1", "\u03a9\u039c\u0395\u0393\u0391"},
       "game files \u03a9\u039c\u0395\u0393\u0391 and \u03c9\u03bc\u03b5\u03b3\u03b1 differ only in letter case"},
      {{"\u0444\u0430\u0439\u043b", "\u0424\u0410\u0419\u041b"},
       "game files \u0424\u0410\u0419\u041b and \u0444\u0430\u0439\u043b differ only in letter case"},
      {{"\u0561\u0562", "\u0531\u0532"}, "game files \u0531\u0532 and \u0561\u0562 differ only in letter case"},
      {{"\uff41", "\uff21"}, "game files \uff21 and \uff41 differ only in letter case"},
  };
  for (const CaseRow& row : rows) {
    for (const Platform platform : ALL_PLATFORMS) {
      SCOPED_TRACE(row.paths.front() + " for " + std::string(platform_name(platform)));
      const NamedFiles files(row.paths);
      EXPECT_EQ(rendered(files.publish_for(platform)),
                "cannot publish for " + std::string(platform_name(platform)) + ": " + row.problem);
      EXPECT_FALSE(fs::exists(files.site()));
    }
  }
}

TEST(PublisherNamesPosixTest, NamesThatDifferInMoreThanLetterCaseArePublished) {
  const std::vector<std::vector<std::string>> rows = {
      {"a.txt", "a.txt.bak"},
      {"a.txt", "A.txt.bak"},
      {"Readme", "readme.md"},
      {"data/a", "data/A.b", "Data.old/a"},
      {"ab", "A/b"},
      {"caf\u00e9", "CAFE"},
      {"\u03c3", "\u03c4"},
      {"\u0430", "A"},  // Cyrillic a beside Latin A
      {"Maps/a", "Maps/b", "Maps/c/d"},
  };
  for (const std::vector<std::string>& paths : rows) {
    for (const Platform platform : {Platform::LinuxX86_64, Platform::WindowsX86_64}) {
      SCOPED_TRACE(paths.front() + " for " + std::string(platform_name(platform)));
      const NamedFiles files(paths);
      EXPECT_EQ(rendered(files.publish_for(platform)), "published");
    }
  }
}

// A refused publish into a site that already holds a release leaves every
// file and folder of it as it was.
TEST(PublisherNamesPosixTest, ARefusedPublishLeavesTheSiteAsItWas) {
  NamedFiles files({"data/a.txt"});
  ASSERT_EQ(rendered(files.publish_for(Platform::WindowsX86_64)), "published");
  ASSERT_EQ(rendered(files.publish_for(Platform::LinuxX86_64)), "published");
  const auto before = testing::tree_state(files.site());

  std::ofstream(files.game() / "data" / "A.TXT") << "other";
  EXPECT_EQ(rendered(files.publish_for(Platform::LinuxX86_64)),
            "cannot publish for linux-x86_64: game files data/A.TXT and data/a.txt differ only in "
            "letter case");
  fs::remove(files.game() / "data" / "A.TXT");
  std::ofstream(files.game() / "data" / "con.txt") << "other";
  EXPECT_EQ(rendered(files.publish_for(Platform::WindowsX86_64)),
            "cannot publish for windows-x86_64: file data/con.txt has a name Windows cannot hold: "
            "con.txt names the device con");
  EXPECT_EQ(testing::tree_state(files.site()), before);
}

}  // namespace
}  // namespace quellan::site
