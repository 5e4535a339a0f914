// Whole update runs over an install tree that holds links, leftovers and
// files that are not regular: nothing outside the tree is read, written or
// removed, and the run ends with real folders and files in place.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/remote_layout.hpp"
#include "seeded_bytes.hpp"
#include "tree_state.hpp"
#include "update_run_fixture.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Bytes;
using testing::seeded_bytes;
using testing::SiteFiles;
using testing::to_bytes;

const Bytes README = to_bytes("Welcome to Quellan.\n");

SiteFiles small_game() {
  return {
      {"bin/game", {seeded_bytes((1u << 20) + 123, 1), true}},
      {"data/a.pak", {seeded_bytes(3u << 20, 2), false}},
      {"readme.txt", {README, false}},
  };
}

bool is_link(const fs::path& path) { return fs::is_symlink(fs::symlink_status(path)); }

class UpdateRunTree : public testing::UpdateRunTest {
 protected:
  // A folder outside the data folder with a player's files in it.
  fs::path make_outside() {
    const fs::path outside = elsewhere_ / "home";
    testing::write_file(outside / ".bashrc", to_bytes("alias ll='ls -l'\n"));
    testing::write_file(outside / ".ssh" / "id_ed25519", to_bytes("secret key\n"));
    testing::write_file(outside / "victim", to_bytes("someone's file\n"));
    fs::permissions(outside / "victim", fs::perms(0644));
    // Where the listed data/a.pak goes when "data" leads here: a folder that
    // holds no listed file, which the run would clear away.
    testing::write_file(outside / "a.pak" / "notes.txt", to_bytes("keep me\n"));
    testing::write_file(outside / "readme.txt", README);
    return outside;
  }

  void expect_game_installed(const SiteFiles& files) {
    for (const auto& [path, file] : files) {
      SCOPED_TRACE(path);
      EXPECT_FALSE(is_link(dirs_.game / path));
      EXPECT_EQ(testing::read_file(dirs_.game / path), file.content);
    }
    for (const fs::path& folder : {dirs_.game, dirs_.game / "bin", dirs_.game / "data"}) {
      EXPECT_FALSE(is_link(folder)) << folder;
    }
  }

  // A run that must end within a deadline; one blocked on a FIFO is set
  // free (by opening the FIFO's other end) and reported as hung.
  Result<fs::path> run_unblocking(const fs::path& fifo) {
    auto running = std::async(std::launch::async, [&] { return run(); });
    if (running.wait_for(30s) == std::future_status::ready) return running.get();
    ADD_FAILURE() << "the run hung on the FIFO " << fifo;
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    return running.get();
  }

  testing::TempDir elsewhere_;
};

struct LinkCase {
  const char* name;
  const char* link;    // below the data folder
  const char* target;  // below the outside folder; empty: the folder itself
};

// A link where a folder or a listed file belongs is removed as an entry and
// replaced by a real one: its target, wherever it points, is never written,
// pruned or cleared.
TEST_F(UpdateRunTree, LinkInTheTreeIsReplacedAndItsTargetLeftAlone) {
  const LinkCase cases[] = {
      {"the game folder", "game", ""},
      {"a folder of the game", "game/data", ""},
      {"the staging folder", "staging", ""},
      {"a listed file", "game/readme.txt", "readme.txt"},
  };
  const SiteFiles files = small_game();
  site_.publish(files, "bin/game");
  for (const LinkCase& row : cases) {
    SCOPED_TRACE(row.name);
    fs::remove_all(data_.path());
    fs::remove_all(elsewhere_.path());
    fs::create_directories(data_.path());
    const fs::path outside = make_outside();
    const auto outside_before = testing::tree_state(outside);
    fs::create_directories((data_ / row.link).parent_path());
    fs::create_symlink(outside / row.target, data_ / row.link);

    auto game = run();
    ASSERT_TRUE(game.ok()) << render_error(game.error());
    expect_game_installed(files);
    EXPECT_EQ(testing::tree_state(outside), outside_before);
    EXPECT_EQ(testing::read_file(outside / ".ssh" / "id_ed25519"), to_bytes("secret key\n"));
    EXPECT_FALSE(fs::exists(dirs_.staging));
  }
}

struct LeftoverCase {
  const char* name;
  bool in_staging;  // else in the game folder
  bool hard;        // a hard link, else a symbolic one
};

// A ".part" leftover that leads elsewhere is replaced, never written through.
TEST_F(UpdateRunTree, LeftoverPartLinkIsNeverWrittenThrough) {
  const LeftoverCase cases[] = {
      {"symbolic link in the game folder", false, false},
      {"hard link in the game folder", false, true},
      {"symbolic link in staging", true, false},
      {"hard link in staging", true, true},
  };
  const SiteFiles files = small_game();
  const Manifest manifest = site_.publish(files, "bin/game");
  const std::string chunk = manifest.game.front().chunks.front().hash;  // of bin/game
  for (const LeftoverCase& row : cases) {
    SCOPED_TRACE(row.name);
    fs::remove_all(data_.path());
    fs::remove_all(elsewhere_.path());
    const fs::path victim = make_outside() / "victim";
    const fs::path part =
        row.in_staging ? dirs_.staging / (chunk + ".part") : dirs_.game / "bin" / "game.part";
    fs::create_directories(part.parent_path());
    if (row.hard) {
      fs::create_hard_link(victim, part);
    } else {
      fs::create_symlink(victim, part);
    }

    auto game = run();
    ASSERT_TRUE(game.ok()) << render_error(game.error());
    expect_game_installed(files);
    EXPECT_EQ(testing::read_file(victim), to_bytes("someone's file\n"));
    EXPECT_EQ(fs::status(victim).permissions(), fs::perms(0644));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dirs_.game / "bin" / "game.part")));
  }
}

// A FIFO where a listed file or a staged chunk belongs is never read: the
// run neither hangs on it nor takes it for content, and a real file replaces it.
TEST_F(UpdateRunTree, FifoInTheTreeIsReplacedWithoutBeingRead) {
  const SiteFiles files = small_game();
  const Manifest manifest = site_.publish(files, "bin/game");
  const std::string chunk = manifest.game.front().chunks.front().hash;
  for (const bool in_staging : {false, true}) {
    SCOPED_TRACE(in_staging ? "a staged chunk" : "a listed file");
    fs::remove_all(data_.path());
    const fs::path fifo = in_staging ? dirs_.staging / chunk : dirs_.game / "bin" / "game";
    fs::create_directories(fifo.parent_path());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    auto game = run_unblocking(fifo);
    ASSERT_TRUE(game.ok()) << render_error(game.error());
    expect_game_installed(files);
  }
}

// A file size limit for this process while it lives; writes past it fail
// with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limited{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previous_ = SIG_DFL;
};

struct AssemblyCase {
  const char* name;
  std::size_t served_bytes;   // what the site's one chunk holds
  std::uint64_t listed_size;  // what the manifest says it holds
  std::size_t references;     // how often the entry lists it
  bool leftover;              // a ".part" of the served chunk repeated, left by an earlier run
  const char* error;          // empty: the site's chunk is refused as corrupted
};

// A run writes no more than the entry's size into the ".part", whatever the
// site serves or an earlier run left, and never puts a file in place when it
// fails, whether a chunk is not what its listing says or the disk refuses
// the write.
TEST_F(UpdateRunTree, WritesStayWithinTheEntrysSize) {
  constexpr rlim_t WRITE_LIMIT = 256 * 1024;
  const AssemblyCase cases[] = {
      {"chunk longer than listed, listed many times", 40000, 1000, 64, false, ""},
      {"the same, over a long leftover", 40000, 1000, 64, true, ""},
      {"a write that fails", 40000, 40000, 16, false, "File too large (os error 27)"},
  };
  for (const AssemblyCase& row : cases) {
    SCOPED_TRACE(row.name);
    fs::remove_all(data_.path());
    const Bytes served = seeded_bytes(row.served_bytes, 7);
    const std::string id = chunk_id(served);
    FileEntry entry{"data/x", "", row.listed_size * row.references, false, {}};
    Bytes whole;
    for (std::size_t i = 0; i < row.references; ++i) {
      entry.chunks.push_back({id, row.listed_size});
      whole.insert(whole.end(), served.begin(), served.end());
    }
    entry.hash = chunk_id(whole);
    Manifest manifest = testing::make_manifest({}, "data/x");
    manifest.game = {entry};
    site_.publish(manifest, {});
    testing::write_file(site_.chunk_file(id), testing::zstd_frame(served));
    if (row.leftover) testing::write_file(dirs_.game / "data" / "x.part", whole);

    Result<fs::path> game = fs::path();
    {
      const FileSizeLimit limit(WRITE_LIMIT);
      game = run();
    }
    ASSERT_FALSE(game.ok());
    EXPECT_EQ(render_error(game.error()), *row.error != '\0' ? row.error : "chunk " + id + " arrived corrupted");
    EXPECT_FALSE(fs::exists(dirs_.game / "data" / "x"));
    const fs::path part = dirs_.game / "data" / "x.part";
    if (fs::exists(part)) {
      EXPECT_LE(fs::file_size(part), std::min<std::uint64_t>(entry.size, WRITE_LIMIT));
    }
  }
}

}  // namespace
}  // namespace quellan
