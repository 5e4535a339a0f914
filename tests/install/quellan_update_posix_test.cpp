// quellan-update, run as a program against a served site: its output and exit
// status, and a run killed mid-download (SIGKILL) that the next run finishes
// by fetching only the chunks that were not staged yet.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "child_process.hpp"
#include "files/file_reader.hpp"
#include "files/write_atomic.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "install/data_dir.hpp"
#include "install/install_dirs.hpp"
#include "patch/src/remote_layout.hpp"
#include "quellan/build_settings.hpp"
#include "patch/src/signature/manifest_signature.hpp"
#include "patch/src/signature/utc_time.hpp"
#include "seeded_bytes.hpp"
#include "served_site.hpp"
#include "site_signature.hpp"
#include "tree_state.hpp"
#include "unused_port.hpp"

namespace quellan {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::Bytes;
using testing::seeded_bytes;
using testing::SiteFiles;

const fs::path QUELLAN_UPDATE = QUELLAN_BINARY_DIR "/tools/quellan-update";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A private data directory (XDG_DATA_HOME) for quellan-update runs.
class QuellanUpdate : public ::testing::Test {
 protected:
  test::ProgramOutcome update(const std::string& site_url) {
    return test::run_program(QUELLAN_UPDATE, {"--site", site_url}, environment(), tmp_.path());
  }
  std::map<std::string, std::string> environment() const {
    return {{"XDG_DATA_HOME", xdg_.string()}, {"HOME", (tmp_ / "home").string()}};
  }
  // Where quellan-update installs the site at `site_url`.
  InstallDirs dirs_of(const std::string& site_url) const {
    auto dirs = install_dirs(Site::from_text(site_url), xdg_data_dir(xdg_.string(), std::nullopt));
    EXPECT_TRUE(dirs.ok());
    return *dirs;
  }
  void expect_installed(const InstallDirs& dirs, const SiteFiles& files) {
    for (const auto& [path, file] : files) EXPECT_EQ(testing::read_file(dirs.game / path), file.content) << path;
  }

  testing::TempDir tmp_;
  fs::path xdg_ = tmp_ / "xdg";
  testing::ServedSite site_;
};

const SiteFiles GAME = {
    {"bin/game", {seeded_bytes(2u << 20, 31), true}},
    {"data/a.pak", {seeded_bytes(700'000, 32), false}},
};

TEST_F(QuellanUpdate, PrintsTheGamePathAndExitsZero) {
  site_.publish(GAME, "bin/game");
  const InstallDirs dirs = dirs_of(site_.url());

  const auto first = update(site_.url() + "/");  // trailing "/" is dropped
  EXPECT_EQ(first.exit_status, 0) << first.err;
  EXPECT_EQ(first.out, (dirs.game / "bin" / "game").string() + "\n");
  expect_installed(dirs, GAME);
  // Not a terminal: plain progress lines, then the bytes downloaded (every
  // chunk: nothing was installed).
  std::vector<std::string> err_lines = lines_of(first.err);
  ASSERT_GE(err_lines.size(), 2u) << first.err;
  std::uint64_t game_bytes = 0;
  for (const auto& [path, file] : GAME) game_bytes += file.content.size();
  EXPECT_EQ(err_lines.back(), "downloaded " + std::to_string(game_bytes) + " bytes of chunks");
  err_lines.pop_back();
  for (const std::string& line : err_lines) EXPECT_TRUE(line.starts_with("downloading ")) << line;

  const std::size_t mark = site_.request_count();
  const auto second = update(site_.url());
  EXPECT_EQ(second.exit_status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(site_.paths_requested_since(mark), std::vector<std::string>{testing::ServedSite::manifest_path()});
}

TEST_F(QuellanUpdate, UnreachableSitePrintsTheErrorLineAndExitsOne) {
  const std::string url = "http://127.0.0.1:" + std::to_string(test::unused_port());
  const auto outcome = update(url);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "fetching " + url + "/download/" + manifest_location(CURRENT_PLATFORM) +
                             ": connection failed\n");
  EXPECT_FALSE(fs::exists(xdg_));
}

TEST_F(QuellanUpdate, FailedDownloadPrintsTheErrorLineLast) {
  const Manifest manifest = site_.publish(GAME, "bin/game");
  const std::string missing = manifest.game[0].chunks[0].hash;
  fs::remove(site_.chunk_file(missing));

  const auto outcome = update(site_.url());
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.out, "");
  const auto lines = lines_of(outcome.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "fetching " + site_.chunk_url(missing) + ": http status: 404");
}

// --print-game-dir answers where the launcher installs the site, with no
// request to the site and nothing written.
TEST_F(QuellanUpdate, PrintGameDirPrintsTheLaunchersGameDirectoryAndTouchesNothing) {
  site_.publish(GAME, "bin/game");
  const std::string game = dirs_of(site_.url()).game.string() + "\n";
  const struct {
    std::vector<std::string> args;
    int exit_status;
    std::string out;
    std::string err;
  } rows[] = {
      {{"--site", site_.url(), "--print-game-dir"}, 0, game, ""},
      {{"--print-game-dir", "--site", site_.url() + "//"}, 0, game, ""},
      {{"--print-game-dir"}, 0, dirs_of(std::string(DEFAULT_SITE)).game.string() + "\n", ""},
      {{"--site", "https://../", "--print-game-dir"}, 1, "",
       "site https://.. would install outside the sites directory\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.front() + " " + row.args.back());
    const std::size_t mark = site_.request_count();
    const auto outcome = test::run_program(QUELLAN_UPDATE, row.args, environment(), tmp_.path());
    EXPECT_EQ(outcome.exit_status, row.exit_status);
    EXPECT_EQ(outcome.out, row.out);
    EXPECT_EQ(outcome.err, row.err);
    EXPECT_EQ(site_.request_count(), mark);
    EXPECT_FALSE(fs::exists(xdg_));
  }
}

// A site's texts reach the terminal with their control characters written
// out: in the error line, and in the game path printed on success.
TEST_F(QuellanUpdate, PrintsTheSitesTextsWithControlCharactersWrittenOut) {
  using namespace std::string_literals;
  const InstallDirs dirs = dirs_of(site_.url());
  const struct {
    const char* name;
    std::string extra_path;  // a further game file
    std::string executable;
    int exit_status;
    std::string out;
    std::string err_holds;
  } rows[] = {
      {"path with ESC and NUL", "data/\x1b[2J\x1b]0;owned\x07\0x"s, "bin/game", 1, "",
       "data/\\u{1b}[2J\\u{1b}]0;owned\\u{7}\\0x"},
      {"executable with ESC", "bin/\x1b]0;owned\x07run", "bin/\x1b]0;owned\x07run", 0,
       (dirs.game / "bin").string() + "/\\u{1b}]0;owned\\u{7}run\n", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SiteFiles files = GAME;
    files[row.extra_path] = {seeded_bytes(1'000, 34), true};
    site_.publish(files, row.executable);
    const auto outcome = update(site_.url());
    EXPECT_EQ(outcome.exit_status, row.exit_status) << outcome.err;
    EXPECT_EQ(outcome.out, row.out);
    EXPECT_NE(outcome.err.find(row.err_holds), std::string::npos) << outcome.err;
    for (const char c : outcome.out + outcome.err) {
      EXPECT_TRUE(c == '\n' || !(static_cast<unsigned char>(c) < 0x20 || c == 0x7F)) << "a raw control byte";
    }
  }
}

// A site URL that carries credentials, a query or a fragment is refused
// before anything is asked or written, and the line never repeats them.
TEST_F(QuellanUpdate, RefusesASiteUrlWithCredentialsQueryOrFragment) {
  site_.publish(GAME, "bin/game");
  const std::string url = site_.url();
  const std::string with_user = url.substr(0, url.find("://") + 3) + "player:hunter2@" + url.substr(url.find("://") + 3);
  const struct {
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {{"--site", with_user}, R"(the site URL must not hold a user name or password ("@" before the host))"},
      {{"--site", with_user, "--print-game-dir"},
       R"(the site URL must not hold a user name or password ("@" before the host))"},
      {{"--site", url + "/?key=hunter2"}, R"(the site URL must not hold a query ("?"))"},
      {{"--site", url + "#hunter2"}, R"(the site URL must not hold a fragment ("#"))"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[1]);
    const auto outcome = test::run_program(QUELLAN_UPDATE, row.args, environment(), tmp_.path());
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, row.err + "\n");
    EXPECT_EQ(site_.request_count(), 0u);
    EXPECT_FALSE(fs::exists(xdg_));
  }
}

// With --trusted-key the manifest must carry a valid, unexpired signature
// for this platform by one of the keys given; every refusal comes before
// anything is written or any chunk is asked for.
TEST_F(QuellanUpdate, TrustedKeyDemandsAValidSignature) {
  const PrivateKey studio = testing::new_key();
  const PrivateKey other = testing::new_key();
  const std::string studio_key = public_key_text(*studio.public_key());
  const std::string other_key = public_key_text(*other.public_key());
  const Platform elsewhere =
      CURRENT_PLATFORM == Platform::WindowsX86_64 ? Platform::LinuxX86_64 : Platform::WindowsX86_64;
  const std::int64_t now = utc_now();
  // Stands for the URL of the signature named by the manifest served.
  const std::string signature_url = "{sig}";
  const std::string refused = "checking the manifest signature: ";

  const auto sign = [&](const PrivateKey& key, testing::SigningChoices choices = {}) {
    testing::sign_site(site_.root(), key, choices);
  };
  const auto alter = [&](const fs::path& file, const std::function<void(Bytes&)>& change) {
    Bytes bytes = testing::read_file(file);
    change(bytes);
    testing::write_file(file, bytes);
  };
  const struct {
    const char* name;
    std::vector<std::string> trusted;
    std::function<void()> prepare;  // after a fresh publish of GAME
    std::string err;                // empty: the run succeeds
  } rows[] = {
      {"valid", {studio_key}, [&] { sign(studio); }, ""},
      {"valid until next week", {studio_key}, [&] { sign(studio, {CURRENT_PLATFORM, std::nullopt, now + 7 * 86'400, 1, std::nullopt}); }, ""},
      {"signed an hour ahead of this clock", {studio_key},
       [&] { sign(studio, {CURRENT_PLATFORM, now + 3'600, std::nullopt, 1, std::nullopt}); }, ""},
      {"signed two days ahead of this clock", {studio_key},
       [&] { sign(studio, {CURRENT_PLATFORM, now + 2 * 86'400, std::nullopt, 1, std::nullopt}); },
       refused + "signed at " + format_utc(now + 2 * 86'400) + ", more than a day ahead of this computer's clock"},
      {"second of two trusted keys", {studio_key, other_key}, [&] { sign(other); }, ""},
      {"missing", {studio_key}, [] {}, "fetching " + signature_url + ": http status: 404"},
      {"truncated",
       {studio_key},
       [&] {
         sign(studio);
         // Cut inside the signature line, the file's last.
         alter(testing::signature_file(site_.root()), [](Bytes& b) { b.resize(b.size() - 45); });
       },
       refused + "malformed at line 9: no line end"},
      {"signed by another key", {studio_key}, [&] { sign(other); },
       refused + "signed by " + other_key + ", which is not a trusted release key"},
      {"manifest changed by one byte after signing",
       {studio_key},
       [&] {
         sign(studio);
         alter(testing::manifest_file(site_.root()), [](Bytes& b) { b.back() ^= 0x01; });
       },
       "fetching " + signature_url + ": http status: 404"},
      {"manifest changed after signing, its signature renamed to match",
       {studio_key},
       [&] {
         sign(studio);
         const fs::path signed_one = testing::signature_file(site_.root());
         alter(testing::manifest_file(site_.root()), [](Bytes& b) { b.back() ^= 0x01; });
         fs::rename(signed_one, testing::signature_file(site_.root()));
       },
       refused + "the manifest differs from the one signed"},
      {"signed for another platform", {studio_key}, [&] { sign(studio, {elsewhere, std::nullopt, std::nullopt, 1, std::nullopt}); },
       refused + "signed for " + std::string(platform_name(elsewhere)) + ", not for " +
           std::string(platform_name(CURRENT_PLATFORM))},
      {"expired",
       {studio_key},
       [&] { sign(studio, {CURRENT_PLATFORM, now - 7 * 86'400, now - 60, 1, std::nullopt}); },
       refused + "the signature expired at " + format_utc(now - 60)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(xdg_);
    fs::remove_all(site_.root() / "download" / signatures_location(CURRENT_PLATFORM));
    site_.publish(GAME, "bin/game");
    row.prepare();
    const std::string signature_path = testing::signature_request_path(site_.root());
    std::vector<std::string> args = {"--site", site_.url()};
    for (const std::string& key : row.trusted) args.insert(args.end(), {"--trusted-key", key});
    const std::size_t mark = site_.request_count();

    const auto outcome = test::run_program(QUELLAN_UPDATE, args, environment(), tmp_.path());
    if (row.err.empty()) {
      EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
      expect_installed(dirs_of(site_.url()), GAME);
      continue;
    }
    std::string err = row.err;
    if (const auto at = err.find("{sig}"); at != std::string::npos) {
      err.replace(at, 5, site_.url() + signature_path);
    }
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, err + "\n");
    EXPECT_FALSE(fs::exists(xdg_)) << "a refused release wrote to the disk";
    EXPECT_EQ(site_.paths_requested_since(mark),
              (std::vector<std::string>{testing::ServedSite::manifest_path(), signature_path}));
  }
}

// A mirror that replays an older signed release, however validly signed
// and unexpired, cannot take the game back: each run records the highest
// release it installed from the site, and a lower one is refused before
// anything is written. A renewal of the current release (same number, new
// signing time and expiry) is taken; a damaged record is no record.
TEST_F(QuellanUpdate, NeverGoesBackToAnOlderRelease) {
  const PrivateKey studio = testing::new_key();
  const std::vector<std::string> args = {"--site", site_.url(), "--trusted-key",
                                         public_key_text(*studio.public_key())};
  const std::int64_t now = utc_now();
  SiteFiles older = GAME;
  older["data/a.pak"].content = seeded_bytes(700'000, 34);
  const fs::path record = fs::path(dirs_of(site_.url()).game).parent_path() /
                          ("installed-release-" + std::string(platform_name(CURRENT_PLATFORM)));
  const auto publish = [&](const SiteFiles& files, std::uint64_t release, std::int64_t released_at,
                           std::int64_t signed_at) {
    site_.publish(files, "bin/game");
    testing::sign_site(site_.root(), studio,
                       {CURRENT_PLATFORM, signed_at, signed_at + 30 * 86'400, release, released_at});
  };
  const auto run = [&] { return test::run_program(QUELLAN_UPDATE, args, environment(), tmp_.path()); };

  publish(GAME, 7, now - 3'600, now - 3'600);
  auto outcome = run();
  ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
  expect_installed(dirs_of(site_.url()), GAME);
  EXPECT_EQ(testing::read_file(record), testing::to_bytes("7\n"));

  // Release 6, signed again today: still older than what is installed.
  publish(older, 6, now - 86'400 * 30, now);
  outcome = run();
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.err,
            "the site offers release 6, older than release 7 installed here before; going back to an older "
            "release is refused\n");
  expect_installed(dirs_of(site_.url()), GAME);
  EXPECT_EQ(testing::read_file(record), testing::to_bytes("7\n"));

  // Release 7 renewed: the same number, a later signing time.
  publish(GAME, 7, now - 3'600, now);
  outcome = run();
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  expect_installed(dirs_of(site_.url()), GAME);

  // A damaged record is no record: this site has no oldest release of the
  // build's, so release 6 is taken and recorded.
  for (const std::string damaged : {"", "7", "seven\n", "-7\n", "99999999999999999999999\n"}) {
    SCOPED_TRACE("record [" + damaged + "]");
    testing::write_file(record, testing::to_bytes(damaged));
    publish(older, 6, now - 86'400 * 30, now);
    outcome = run();
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    expect_installed(dirs_of(site_.url()), older);
    EXPECT_EQ(testing::read_file(record), testing::to_bytes("6\n"));
  }
}

// A signed publish writes the new release's signature, named by its
// manifest's hash, before the manifest. Stopped between the two, the site
// still serves the old release with its own signature; once the manifest is
// in place, a launcher finds the signature of exactly the manifest it read.
TEST_F(QuellanUpdate, PublishStoppedBeforeItsManifestLeavesTheOldReleaseSigned) {
  const PrivateKey studio = testing::new_key();
  const std::vector<std::string> args = {"--site", site_.url(), "--trusted-key",
                                         public_key_text(*studio.public_key())};
  site_.publish(GAME, "bin/game");
  testing::sign_site(site_.root(), studio);
  const fs::path manifest = testing::manifest_file(site_.root());
  const Bytes old_manifest = testing::read_file(manifest);
  const std::string old_signature = testing::signature_request_path(site_.root());

  // Release 2's chunks and signature written, its manifest not yet.
  SiteFiles next = GAME;
  next["data/a.pak"].content = seeded_bytes(700'000, 33);
  site_.publish(next, "bin/game");
  testing::sign_site(site_.root(), studio);
  const Bytes new_manifest = testing::read_file(manifest);
  const std::string new_signature = testing::signature_request_path(site_.root());
  ASSERT_NE(new_signature, old_signature);
  testing::write_file(manifest, old_manifest);

  std::size_t mark = site_.request_count();
  const auto stopped = test::run_program(QUELLAN_UPDATE, args, environment(), tmp_.path());
  EXPECT_EQ(stopped.exit_status, 0) << stopped.err;
  expect_installed(dirs_of(site_.url()), GAME);
  std::vector<std::string> paths = site_.paths_requested_since(mark);
  ASSERT_GE(paths.size(), 2u);
  EXPECT_EQ(paths[1], old_signature);

  // The publish finishes: its manifest is renamed into place.
  testing::write_file(manifest, new_manifest);
  mark = site_.request_count();
  const auto finished = test::run_program(QUELLAN_UPDATE, args, environment(), tmp_.path());
  EXPECT_EQ(finished.exit_status, 0) << finished.err;
  expect_installed(dirs_of(site_.url()), next);
  paths = site_.paths_requested_since(mark);
  ASSERT_GE(paths.size(), 2u);
  EXPECT_EQ(paths[1], new_signature);
}

// A whole signed publish lands between a launcher's manifest request and its
// signature request: the launcher asks for the signature of the manifest it
// read, which is still there, and installs that release; the next run takes
// the new one.
TEST_F(QuellanUpdate, PublishWhileALauncherReadsLeavesItTheSignatureOfWhatItRead) {
  const PrivateKey studio = testing::new_key();
  const std::vector<std::string> args = {"--site", site_.url(), "--trusted-key",
                                         public_key_text(*studio.public_key())};
  site_.publish(GAME, "bin/game");
  testing::sign_site(site_.root(), studio);
  const std::string old_signature = testing::signature_request_path(site_.root());
  SiteFiles next = GAME;
  next["data/a.pak"].content = seeded_bytes(700'000, 34);

  // The manifest is answered as it was read; then the publish runs to its end.
  site_.server().answer(testing::ServedSite::manifest_path(),
                        [&](const httplib::Request&, httplib::Response& response) {
                          const Bytes read = testing::read_file(testing::manifest_file(site_.root()));
                          response.set_content(std::string(read.begin(), read.end()), "application/json");
                          site_.publish(next, "bin/game");
                          testing::sign_site(site_.root(), studio);
                        });
  std::size_t mark = site_.request_count();
  const auto during = test::run_program(QUELLAN_UPDATE, args, environment(), tmp_.path());
  site_.server().remove_answer(testing::ServedSite::manifest_path());
  EXPECT_EQ(during.exit_status, 0) << during.err;
  expect_installed(dirs_of(site_.url()), GAME);
  std::vector<std::string> paths = site_.paths_requested_since(mark);
  ASSERT_GE(paths.size(), 2u);
  EXPECT_EQ(paths[1], old_signature);

  mark = site_.request_count();
  const auto after = test::run_program(QUELLAN_UPDATE, args, environment(), tmp_.path());
  EXPECT_EQ(after.exit_status, 0) << after.err;
  expect_installed(dirs_of(site_.url()), next);
  paths = site_.paths_requested_since(mark);
  ASSERT_GE(paths.size(), 2u);
  EXPECT_EQ(paths[1], testing::signature_request_path(site_.root()));
  EXPECT_NE(paths[1], old_signature);
}

// Without a trusted key, a site's manifest is taken as before and its
// signature file is not even asked for.
TEST_F(QuellanUpdate, WithoutTrustedKeysNoSignatureIsAskedFor) {
  site_.publish(GAME, "bin/game");
  const auto outcome = update(site_.url());
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  for (const std::string& path : site_.paths_requested_since(0)) EXPECT_FALSE(path.ends_with(".sig")) << path;
}

TEST_F(QuellanUpdate, MalformedTrustedKeyIsAUsageError) {
  const auto outcome = test::run_program(QUELLAN_UPDATE, {"--site", site_.url(), "--trusted-key", "ed25519:AAAA"},
                                         environment(), tmp_.path());
  EXPECT_EQ(outcome.exit_status, 2);
  EXPECT_EQ(outcome.err, "--trusted-key: ed25519:AAAA is not an Ed25519 public key (ed25519:BASE64)\n");
  EXPECT_EQ(site_.request_count(), 0u);
}

// Whether every place of chunk `id` in `files` holds its bytes in the
// file's ".part" below `game`. Only the chunk's own bytes are read: the test
// asks often, while the run it watches goes on.
bool landed(const std::string& id, const Manifest& manifest, const SiteFiles& files, const fs::path& game) {
  for (const FileEntry& entry : manifest.game) {
    std::uint64_t offset = 0;
    for (const ChunkRef& chunk : entry.chunks) {
      if (chunk.hash == id) {
        auto part = FileReader::open(part_path(game / entry.path));
        if (!part) return false;
        part->skip_to(offset);
        Bytes bytes(chunk.size);
        const auto got = part->read(bytes);
        const Bytes& content = files.at(entry.path).content;
        const auto at = content.begin() + static_cast<std::ptrdiff_t>(offset);
        if (!got || *got != bytes.size() || !std::equal(bytes.begin(), bytes.end(), at)) return false;
      }
      offset += chunk.size;
    }
  }
  return true;
}

// The killed run stops while three chunks still trickle in; every other chunk
// has landed in its file's ".part" by then. The next run takes those from
// the ".part"s, checked one by one, and asks for the three only.
TEST_F(QuellanUpdate, RunKilledMidDownloadIsFinishedByFetchingOnlyTheMissingChunks) {
  SiteFiles files = {{"big.pak", {seeded_bytes(8u << 20, 33), false}}};
  for (int i = 0; i < 10; ++i) {
    files["small/" + std::to_string(i) + ".dat"] = {seeded_bytes(30'000, 40 + static_cast<std::uint64_t>(i)), false};
  }
  const Manifest manifest = site_.publish(files, "big.pak");
  const auto all = testing::distinct_chunks(manifest.game);
  // Fewer slow chunks than download threads, so the others keep going.
  const std::set<std::string> slow = {manifest.game[0].chunks[0].hash, manifest.game[0].chunks[2].hash,
                                      manifest.game[3].chunks[0].hash};
  for (const std::string& id : slow) {
    const Bytes payload = testing::read_file(site_.chunk_file(id));
    site_.server().answer_trickle("/download/chunks/" + id, std::string(payload.begin(), payload.end()), 1, 100ms);
  }
  const InstallDirs dirs = dirs_of(site_.url());

  {
    test::ChildProcess killed(QUELLAN_UPDATE, {"--site", site_.url()}, environment(), tmp_.path());
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    std::set<std::string> seen;  // landed already: not read again
    auto all_fast_landed = [&] {
      for (const std::string& id : all) {
        if (slow.contains(id) || seen.contains(id)) continue;
        if (!landed(id, manifest, files, dirs.game)) return false;
        seen.insert(id);
      }
      return true;
    };
    while (!all_fast_landed() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(all_fast_landed()) << "the download never got that far";
    killed.kill(SIGKILL);
    const auto outcome = killed.wait();
    EXPECT_EQ(outcome.signal, SIGKILL);
  }
  // Nothing is in place yet: the files are placed together at the end.
  for (const auto& [path, file] : files) EXPECT_FALSE(fs::exists(dirs.game / path)) << path;

  for (const std::string& id : slow) site_.server().remove_answer("/download/chunks/" + id);
  const std::size_t mark = site_.request_count();
  const auto finished = update(site_.url());
  EXPECT_EQ(finished.exit_status, 0) << finished.err;
  EXPECT_EQ(site_.chunks_requested_since(mark), std::vector<std::string>(slow.begin(), slow.end()));
  // The bytes it reports are those of the three chunks it fetched.
  std::uint64_t slow_bytes = 0;
  std::set<std::string> uncounted = slow;
  for (const FileEntry& file : manifest.game) {
    for (const ChunkRef& chunk : file.chunks) {
      if (uncounted.erase(chunk.hash) > 0) slow_bytes += chunk.size;
    }
  }
  EXPECT_TRUE(finished.err.ends_with("downloaded " + std::to_string(slow_bytes) + " bytes of chunks\n")) << finished.err;
  expect_installed(dirs, files);
}

}  // namespace
}  // namespace quellan
