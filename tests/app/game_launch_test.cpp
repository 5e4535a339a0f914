#include "app/game_launch.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/actions.hpp"
#include "app/command_line.hpp"
#include "app/gui_context.hpp"
#include "install/process.hpp"
#include "quellan/build_settings.hpp"
#include "system_error_text.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"
#include "unstartable_program.hpp"
#include "written_file.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;

TEST(IssuerUrl, FollowsTheSiteScheme) {
  const std::string default_site(DEFAULT_SITE);
  struct Row {
    std::string site;
    std::optional<std::string> issuer;
  };
  const Row rows[] = {
      {default_site, std::nullopt},
      {"https://beta.example.org:8443/quellan", "https://auth.beta.example.org:8443/quellan/realms/quellan"},
      {"https://example.org", "https://auth.example.org/realms/quellan"},
      {"https://example.org//", "https://auth.example.org/realms/quellan"},
      // Another letter case is another site, and an https one.
      {default_site.substr(0, 8) + "Q" + default_site.substr(9),
       "https://auth.Q" + default_site.substr(9) + "/realms/quellan"},
      // The default site given with trailing slashes is the default site.
      {site_from_args(std::vector<std::string>{"quellan-launcher", "--site", default_site + "///"}).url(),
       std::nullopt},
      {"http://example.org", std::nullopt},
      {"HTTPS://example.org", std::nullopt},
      {"https:/", std::nullopt},
      {"", std::nullopt},
      {"https://", std::nullopt},  // the site "https:", its slashes gone
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.site);
    EXPECT_EQ(issuer_url(Site::from_text(row.site)), row.issuer);
  }
}

// The stand-in game (tests/recording_game), copied to `game` as the update
// run would have placed the game's executable.
fs::path install_recording_game(const fs::path& game) {
  const Result<fs::path> tests = running_executable();
  EXPECT_TRUE(tests.ok());
  if (!tests) return {};
  fs::path program = game;
  program += tests->extension();  // ".exe" on Windows
  fs::create_directories(program.parent_path());
  fs::copy_file(tests->parent_path() / ("recording_game" + tests->extension().string()), program);
  return program;
}

struct Record {
  fs::path working_dir;
  std::vector<std::string> args;
};

// What the game wrote beside `program` (its working directory, then its
// arguments); nothing when it wrote nothing in time.
std::optional<Record> wait_for_record(const fs::path& program) {
  const std::optional<std::string> text = testing::wait_for_written_file(program.parent_path() / "record");
  if (!text) return std::nullopt;
  const std::vector<std::string> fields = testing::nul_terminated_fields(*text);
  if (fields.empty()) return std::nullopt;
  Record record{fs::path(std::u8string(fields[0].begin(), fields[0].end())), {}};
  record.args.assign(fields.begin() + 1, fields.end());
  return record;
}

// Windows checks the working directory first: a game whose folder is gone
// fails as ERROR_DIRECTORY ("The directory name is invalid").
constexpr int ERROR_DIRECTORY_GONE = 267;

// A folder name a game may well live under: blanks and letters beyond ASCII.
const fs::path GAME_FOLDER = fs::path(u8"Quellan game \u00c4 \u65e5\u672c") / "bin" / "game";

TEST(LaunchGame, PassesTheSiteAddressesAndRunsInTheGamesFolder) {
  const std::string default_site(DEFAULT_SITE);
  struct Row {
    std::string site;
    std::vector<std::string> args;
  };
  // Each argument must reach the game whole, whatever the site's address
  // holds that a command line treats specially.
  const Row rows[] = {
      {default_site, {"--", "--worlds", default_site + "/worlds"}},
      {"https://eu.example.org:444/beta",
       {"--", "--worlds", "https://eu.example.org:444/beta/worlds", "--issuer",
        "https://auth.eu.example.org:444/beta/realms/quellan"}},
      {"http://127.0.0.1:8080", {"--", "--worlds", "http://127.0.0.1:8080/worlds"}},
      {"https://example.org/a b/say \"hi\"",
       {"--", "--worlds", "https://example.org/a b/say \"hi\"/worlds", "--issuer",
        "https://auth.example.org/a b/say \"hi\"/realms/quellan"}},
      {"http://x/back\\\"slash\\\\\"es\\ \t",
       {"--", "--worlds", "http://x/back\\\"slash\\\\\"es\\ \t/worlds"}},
      {"https://spieler-\u00e4.example/\u65e5\u672c",
       {"--", "--worlds", "https://spieler-\u00e4.example/\u65e5\u672c/worlds", "--issuer",
        "https://auth.spieler-\u00e4.example/\u65e5\u672c/realms/quellan"}},
      {"", {"--", "--worlds", "/worlds"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.site);
    testing::TempDir tmp;
    const fs::path game = install_recording_game(tmp.path() / GAME_FOLDER);
    const Result<void> started = launch_game(Site::from_text(row.site), game);
    ASSERT_TRUE(started.ok()) << render_error(started.error());
    const std::optional<Record> record = wait_for_record(game);
    ASSERT_TRUE(record) << "the game recorded nothing";
    EXPECT_TRUE(fs::equivalent(record->working_dir, game.parent_path())) << record->working_dir;
    EXPECT_EQ(record->args, row.args);
  }
}

TEST(LaunchGame, FailedStartsAreTheSystemsError) {
  testing::TempDir tmp;
  testing::write_unstartable_program(tmp / "not-a-program");
  const struct {
    fs::path program;
    std::string message;
  } rows[] = {
      {tmp / "missing" / "game", test::system_error_text("No such file or directory (os error 2)", ERROR_DIRECTORY_GONE)},
      {tmp / "not-a-program", testing::unstartable_program_error()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.program);
    auto started = launch_game(Site::from_text("https://example.org"), row.program);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(render_error(started.error()), row.message);
  }
}

// What "Play" leaves behind: the window closing after a start, or the
// failure with "Retry" and the window kept open.
TEST(PlayAction, ClosesTheWindowOnlyWhenTheGameStarted) {
  testing::TempDir tmp;
  const fs::path game = install_recording_game(tmp.path() / GAME_FOLDER);
  testing::write_unstartable_program(tmp / "not-a-program");
  const struct {
    fs::path program;
    std::optional<std::string> failure;  // nothing: the game starts
  } rows[] = {
      {game, std::nullopt},
      {tmp / "missing" / "game",
       "starting the game: " + test::system_error_text("No such file or directory (os error 2)", ERROR_DIRECTORY_GONE)},
      {tmp / "not-a-program", "starting the game: " + testing::unstartable_program_error()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.program);
    LauncherApp app{Site::from_text("http://127.0.0.1:8080"), std::make_shared<SharedStatus>(UpToDate{row.program})};
    auto gui = std::make_shared<GuiContext>(1.0f, [] {});
    on_play(app, row.program, gui);
    const Status shown = app.status->read([](const Status& status) { return status; });
    if (row.failure) {
      EXPECT_EQ(shown, Status(Failed{*row.failure}));
      EXPECT_FALSE(gui->close_requested());
    } else {
      EXPECT_EQ(shown, Status(UpToDate{row.program}));
      EXPECT_TRUE(gui->close_requested());
      const std::optional<Record> record = wait_for_record(game);
      ASSERT_TRUE(record) << "the game recorded nothing";
      EXPECT_TRUE(fs::equivalent(record->working_dir, game.parent_path())) << record->working_dir;
      EXPECT_EQ(record->args, (std::vector<std::string>{"--", "--worlds", "http://127.0.0.1:8080/worlds"}));
    }
  }
}

}  // namespace
}  // namespace quellan
