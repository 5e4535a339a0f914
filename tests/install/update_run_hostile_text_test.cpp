// Texts a site controls reach the player's error line with their control
// characters written out: a manifest cannot send terminal escapes to
// quellan-update's terminal, nor cut the window's line with a NUL.
#include <gtest/gtest.h>

#include <functional>

#include "seeded_bytes.hpp"
#include "update_run_fixture.hpp"

namespace quellan {
namespace {

using namespace std::string_literals;
using testing::seeded_bytes;
using testing::SiteFiles;

// An ESC sequence that clears a terminal and sets its title, and a NUL.
const std::string HOSTILE = "\x1b[2J\x1b]0;owned\x07\0tail"s;
const std::string HOSTILE_SHOWN = "\\u{1b}[2J\\u{1b}]0;owned\\u{7}\\0tail";

const SiteFiles GAME = {
    {"bin/game", {seeded_bytes(300'000, 51), true}},
    {"data/a.pak", {seeded_bytes(200'000, 52), false}},
};

struct HostileText {
  const char* name;
  std::function<void(testing::ServedSite&)> publish;
  std::string shown;  // what the line must hold
};

const HostileText HOSTILE_TEXTS[] = {
    {"InAGamePath",
     [](testing::ServedSite& site) {
       SiteFiles files = GAME;
       files["data/" + HOSTILE] = {seeded_bytes(1'000, 53), false};
       site.publish(files, "bin/game");
     },
     "data/" + HOSTILE_SHOWN},
    {"InTheExecutable",
     [](testing::ServedSite& site) { site.publish(GAME, "bin/" + HOSTILE); },
     "bin/" + HOSTILE_SHOWN},
    {"InAChunkId",
     [](testing::ServedSite& site) {
       Manifest manifest = testing::make_manifest(GAME, "bin/game");
       manifest.game[1].chunks[0].hash = HOSTILE;
       // That file's chunks are not put on the site: the id names no file
       // Windows can hold, and a run refuses it before it downloads.
       std::map<std::string, testing::Bytes> contents;
       for (const auto& [path, file] : GAME) {
         if (path != manifest.game[1].path) contents[path] = file.content;
       }
       site.publish(manifest, contents);
     },
     HOSTILE_SHOWN},
};

void PrintTo(const HostileText& row, std::ostream* out) { *out << row.name; }

class UpdateRunHostileText : public testing::UpdateRunTest,
                             public ::testing::WithParamInterface<HostileText> {};

TEST_P(UpdateRunHostileText, ShowsControlCharactersWrittenOut) {
  GetParam().publish(site_);
  auto game = run();
  ASSERT_FALSE(game.ok());
  const std::string line = render_error(game.error());
  EXPECT_NE(line.find(GetParam().shown), std::string::npos) << line;
  for (const char c : line) {
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << "control byte in " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(UpdateRun, UpdateRunHostileText, ::testing::ValuesIn(HOSTILE_TEXTS),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quellan
