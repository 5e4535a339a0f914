#include "app/game_launch.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/actions.hpp"
#include "app/command_line.hpp"
#include "app/gui_context.hpp"
#include "quellan/build_settings.hpp"
#include "temp_dir.hpp"
#include "test_site.hpp"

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

// A game that writes its working directory and arguments, one per line.
fs::path recording_game(const fs::path& dir, const fs::path& record) {
  const fs::path game = dir / "bin" / "game";
  testing::write_file(game, testing::to_bytes("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                                              record.string() + ".tmp'\nmv '" + record.string() + ".tmp' '" +
                                              record.string() + "'\n"));
  fs::permissions(game, fs::perms::owner_all);
  return game;
}

std::vector<std::string> wait_for_lines(const fs::path& file) {
  for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LaunchGame, PassesTheSiteAddressesAndRunsInTheGamesFolder) {
  const std::string default_site(DEFAULT_SITE);
  struct Row {
    std::string site;
    std::vector<std::string> args;
  };
  const Row rows[] = {
      {default_site, {"--", "--worlds", default_site + "/worlds"}},
      {"https://eu.example.org:444/beta",
       {"--", "--worlds", "https://eu.example.org:444/beta/worlds", "--issuer",
        "https://auth.eu.example.org:444/beta/realms/quellan"}},
      {"http://127.0.0.1:8080", {"--", "--worlds", "http://127.0.0.1:8080/worlds"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.site);
    testing::TempDir tmp;
    const fs::path game = recording_game(tmp / "game", tmp / "record");
    ASSERT_TRUE(launch_game(Site::from_text(row.site), game).ok());
    std::vector<std::string> expected{(tmp / "game" / "bin").string()};
    expected.insert(expected.end(), row.args.begin(), row.args.end());
    EXPECT_EQ(wait_for_lines(tmp / "record"), expected);
  }
}

TEST(LaunchGame, FailedStartsAreTheSystemsError) {
  testing::TempDir tmp;
  testing::write_file(tmp / "not-executable", testing::to_bytes("#!/bin/sh\n"));
  fs::permissions(tmp / "not-executable", fs::perms::owner_read | fs::perms::owner_write);
  const struct {
    fs::path program;
    std::string message;
  } rows[] = {
      {tmp / "missing" / "game", "No such file or directory (os error 2)"},
      {tmp / "not-executable", "Permission denied (os error 13)"},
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
  const fs::path game = recording_game(tmp / "game", tmp / "record");
  testing::write_file(tmp / "not-executable", testing::to_bytes("#!/bin/sh\n"));
  fs::permissions(tmp / "not-executable", fs::perms::owner_read | fs::perms::owner_write);
  const struct {
    fs::path program;
    std::optional<std::string> failure;  // nothing: the game starts
  } rows[] = {
      {game, std::nullopt},
      {tmp / "missing" / "game", "starting the game: No such file or directory (os error 2)"},
      {tmp / "not-executable", "starting the game: Permission denied (os error 13)"},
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
      EXPECT_EQ(wait_for_lines(tmp / "record"),
                (std::vector<std::string>{(tmp / "game" / "bin").string(), "--", "--worlds",
                                          "http://127.0.0.1:8080/worlds"}));
    }
  }
}

}  // namespace
}  // namespace quellan
