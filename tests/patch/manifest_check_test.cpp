#include "patch/src/manifest_check.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "patch/src/chunk/fastcdc.hpp"

namespace quellan {
namespace {

constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();
const std::string ID_A(64, 'a');
const std::string ID_B(64, 'b');
const std::string ID_C = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// An entry whose size is what its chunks add up to (the sums here fit).
FileEntry entry(std::string path, std::vector<ChunkRef> chunks) {
  FileEntry file;
  file.path = std::move(path);
  file.hash = ID_C;
  for (const ChunkRef& chunk : chunks) file.size += chunk.size;
  file.chunks = std::move(chunks);
  return file;
}

// A manifest every launcher accepts; rows break it in one or more places.
// game[0] bin/game, game[1] data/a.pak (two chunks), game[2] docs/empty.txt.
Manifest clean_manifest() {
  Manifest manifest;
  manifest.version = "1";
  manifest.launcher = entry("quellan-launcher", {{ID_A, 300}});
  manifest.game = {entry("bin/game", {{ID_B, 10}}),
                   entry("data/a.pak", {{ID_A, MAX_CHUNK_SIZE}, {ID_C, 7}}),
                   entry("docs/empty.txt", {})};
  manifest.executable = "bin/game";
  return manifest;
}

// Where a problem is and what it says: "game[1] chunk 0: chunk id ...".
std::string describe(const Manifest& manifest, const ManifestProblem& problem) {
  std::string where;
  switch (problem.field) {
    case ManifestField::Executable: where = "executable"; break;
    case ManifestField::Launcher: where = "launcher"; break;
    case ManifestField::Game: where = "game[" + std::to_string(problem.entry) + "]"; break;
  }
  const FileEntry* concerned = problem_entry(manifest, problem);
  switch (problem.field) {
    case ManifestField::Executable: EXPECT_EQ(concerned, nullptr); break;
    case ManifestField::Launcher: EXPECT_EQ(concerned, &manifest.launcher); break;
    case ManifestField::Game: EXPECT_EQ(concerned, &manifest.game.at(problem.entry)); break;
  }
  if (problem.chunk) where += " chunk " + std::to_string(*problem.chunk);
  return where + ": " + render_problem(problem);
}

struct CheckCase {
  std::string name;
  Platform platform;
  std::function<void(Manifest&)> change;
  std::vector<std::string> problems;  // describe() of each, in order
};

void PrintTo(const CheckCase& row, std::ostream* out) { *out << row.name; }

class ManifestCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(ManifestCheck, FindsEveryProblemInManifestOrder) {
  const CheckCase& row = GetParam();
  Manifest manifest = clean_manifest();
  row.change(manifest);
  std::vector<std::string> found;
  for (const ManifestProblem& problem : check_manifest(manifest, row.platform)) {
    found.push_back(describe(manifest, problem));
  }
  EXPECT_EQ(found, row.problems);
}

constexpr Platform LINUX = Platform::LinuxX86_64;
constexpr Platform WINDOWS = Platform::WindowsX86_64;
constexpr Platform MACOS = Platform::MacOs;

void set_path(Manifest& manifest, std::size_t i, std::string path) {
  manifest.game.at(i).path = std::move(path);
}

void add_file(Manifest& manifest, std::string path) {
  manifest.game.push_back(entry(std::move(path), {{ID_B, 1}}));
}

const std::string TOO_LARGE = std::to_string(MAX_CHUNK_SIZE + 1);
const std::string LARGEST = std::to_string(MAX_CHUNK_SIZE);
const std::string PAST_64_BITS = "more than 18446744073709551615";

INSTANTIATE_TEST_SUITE_P(
    Table, ManifestCheck,
    testing::Values(
        // A clean manifest, for every platform.
        CheckCase{"CleanForLinux", LINUX, [](Manifest&) {}, {}},
        CheckCase{"CleanForWindows", WINDOWS, [](Manifest&) {}, {}},
        CheckCase{"CleanForMacOs", MACOS, [](Manifest&) {}, {}},

        // Paths that leave the install directory, under each platform's rules.
        CheckCase{"GamePathLeaves", LINUX, [](Manifest& m) { set_path(m, 2, "../escape"); },
                  {"game[2]: manifest path ../escape leaves the install directory"}},
        CheckCase{"LauncherPathLeaves", MACOS, [](Manifest& m) { m.launcher.path = "/usr/bin/q"; },
                  {"launcher: manifest path /usr/bin/q leaves the install directory"}},
        CheckCase{"BackslashDotDotLeavesOnWindows", WINDOWS,
                  [](Manifest& m) { set_path(m, 2, "docs\\..\\..\\x"); },
                  {"game[2]: manifest path docs\\..\\..\\x leaves the install directory"}},
        CheckCase{"BackslashDotDotIsANameOnLinux", LINUX,
                  [](Manifest& m) { set_path(m, 2, "docs\\..\\..\\x"); }, {}},
        CheckCase{"DrivePrefixLeavesOnWindows", WINDOWS,
                  [](Manifest& m) { m.launcher.path = "C:quellan"; },
                  {"launcher: manifest path C:quellan leaves the install directory"}},
        CheckCase{"DrivePrefixIsANameOnMacOs", MACOS,
                  [](Manifest& m) { m.launcher.path = "C:quellan"; }, {}},
        // "\" is a separator for the Windows launcher, which installs such a
        // path as folders; the manifest check does not refuse it.
        CheckCase{"BackslashSeparatesOnWindows", WINDOWS,
                  [](Manifest& m) { set_path(m, 2, "docs\\empty.txt"); }, {}},
        CheckCase{"BackslashIsANameOnLinux", LINUX,
                  [](Manifest& m) { set_path(m, 2, "docs\\empty.txt"); }, {}},

        // Paths that name a folder: the file would replace its own folder.
        CheckCase{"TrailingSlashNamesAFolder", LINUX, [](Manifest& m) { set_path(m, 2, "docs/"); },
                  {"game[2]: manifest path docs/ names a folder, not a file"}},
        CheckCase{"TrailingDotNamesAFolder", MACOS, [](Manifest& m) { set_path(m, 2, "docs/."); },
                  {"game[2]: manifest path docs/. names a folder, not a file"}},
        CheckCase{"EmptyPathNamesTheInstallDirectory", WINDOWS,
                  [](Manifest& m) { m.launcher.path = ""; },
                  {"launcher: manifest path  names a folder, not a file"}},
        CheckCase{"TrailingBackslashNamesAFolderOnWindows", WINDOWS,
                  [](Manifest& m) { set_path(m, 2, "docs\\"); },
                  {"game[2]: manifest path docs\\ names a folder, not a file"}},
        CheckCase{"TrailingBackslashIsANameOnLinux", LINUX,
                  [](Manifest& m) { set_path(m, 2, "docs\\"); }, {}},

        // Two game paths for one file, as the platform reads them.
        CheckCase{"SamePathTwice", LINUX, [](Manifest& m) { add_file(m, "data/a.pak"); },
                  {"game[3]: manifest path data/a.pak names the same file as data/a.pak"}},
        CheckCase{"EmptyAndDotComponentsNameTheSameFile", LINUX,
                  [](Manifest& m) {
                    add_file(m, "data//a.pak");
                    add_file(m, "./data/a.pak");
                    add_file(m, "data/./a.pak");
                  },
                  {"game[3]: manifest path data//a.pak names the same file as data/a.pak",
                   "game[4]: manifest path ./data/a.pak leaves the install directory",
                   "game[5]: manifest path data/./a.pak names the same file as data/a.pak"}},
        CheckCase{"BackslashPathIsTheSameFileOnWindows", WINDOWS,
                  [](Manifest& m) { add_file(m, "data\\a.pak"); },
                  {"game[3]: manifest path data\\a.pak names the same file as data/a.pak"}},
        CheckCase{"BackslashPathIsAnotherFileOnLinux", LINUX,
                  [](Manifest& m) { add_file(m, "data\\a.pak"); }, {}},
        CheckCase{"LetterCaseMakesAnotherFile", WINDOWS,
                  [](Manifest& m) { add_file(m, "data/A.pak"); }, {}},
        CheckCase{"LauncherMayShareAGamePath", LINUX,
                  [](Manifest& m) { m.launcher.path = "bin/game"; }, {}},

        // A file that is also a folder of another path, in either order.
        CheckCase{"FileListedAfterPathsBelowIt", LINUX, [](Manifest& m) { add_file(m, "data"); },
                  {"game[3]: manifest path data is a file and also a folder of data/a.pak"}},
        CheckCase{"FileListedBeforePathsBelowIt", LINUX,
                  [](Manifest& m) {
                    add_file(m, "docs/empty.txt/deeper/x");
                    add_file(m, "docs/empty.txt/y");
                  },
                  {"game[2]: manifest path docs/empty.txt is a file and also a folder of "
                   "docs/empty.txt/deeper/x"}},
        CheckCase{"BackslashMakesAFolderOnWindows", WINDOWS,
                  [](Manifest& m) { add_file(m, "bin/game\\x"); },
                  {"game[0]: manifest path bin/game is a file and also a folder of bin/game\\x"}},
        CheckCase{"BackslashMakesNoFolderOnLinux", LINUX,
                  [](Manifest& m) { add_file(m, "bin/game\\x"); }, {}},
        CheckCase{"DuplicateOfAFileThatIsAFolder", LINUX,
                  [](Manifest& m) {
                    add_file(m, "bin");
                    add_file(m, "bin");
                  },
                  {"game[3]: manifest path bin is a file and also a folder of bin/game",
                   "game[4]: manifest path bin names the same file as bin"}},
        CheckCase{"PrefixOfANameIsNoFolder", LINUX, [](Manifest& m) { add_file(m, "data/a"); }, {}},

        // The program.
        CheckCase{"ProgramNotListed", LINUX, [](Manifest& m) { m.executable = "bin/none"; },
                  {"executable: manifest has no file bin/none"}},
        CheckCase{"ProgramNamedByAnotherSpelling", WINDOWS,
                  [](Manifest& m) { m.executable = "bin\\game"; },
                  {"executable: manifest has no file bin\\game"}},
        CheckCase{"ProgramWithARefusedPathIsThePathProblem", LINUX,
                  [](Manifest& m) {
                    set_path(m, 0, "../game");
                    m.executable = "../game";
                  },
                  {"game[0]: manifest path ../game leaves the install directory"}},
        CheckCase{"NoGameAtAll", MACOS,
                  [](Manifest& m) {
                    m.game.clear();
                    m.executable = "";
                  },
                  {"executable: manifest has no file "}},

        // Chunk ids.
        CheckCase{"ChunkIdEscapes", LINUX,
                  [](Manifest& m) { m.game[1].chunks[1].hash = "../../../etc/passwd"; },
                  {"game[1] chunk 1: chunk id ../../../etc/passwd is not 64 lower-case "
                   "hexadecimal characters"}},
        CheckCase{"ChunkIdUpperCaseShortAndLong", LINUX,
                  [](Manifest& m) {
                    m.launcher.chunks[0].hash = std::string(64, 'A');
                    m.game[0].chunks[0].hash = std::string(63, 'b');
                    m.game[1].chunks[0].hash = std::string(65, 'a');
                  },
                  {"launcher chunk 0: chunk id " + std::string(64, 'A') +
                       " is not 64 lower-case hexadecimal characters",
                   "game[0] chunk 0: chunk id " + std::string(63, 'b') +
                       " is not 64 lower-case hexadecimal characters",
                   "game[1] chunk 0: chunk id " + std::string(65, 'a') +
                       " is not 64 lower-case hexadecimal characters"}},

        // Chunk sizes, at the largest chunk.
        CheckCase{"ChunkOneByteTooLarge", LINUX,
                  [](Manifest& m) {
                    m.game[1].chunks[0].size += 1;
                    m.game[1].size += 1;
                  },
                  {"game[1] chunk 0: chunk " + ID_A + " is listed with " + TOO_LARGE +
                   " bytes, more than the largest chunk (" + LARGEST + ")"}},
        CheckCase{"ChunkIdAndSizeBothWrong", LINUX,
                  [](Manifest& m) {
                    m.launcher.chunks[0] = {"x", MAX_CHUNK_SIZE + 1};
                    m.launcher.size = MAX_CHUNK_SIZE + 1;
                  },
                  {"launcher chunk 0: chunk id x is not 64 lower-case hexadecimal characters",
                   "launcher chunk 0: chunk x is listed with " + TOO_LARGE +
                       " bytes, more than the largest chunk (" + LARGEST + ")"}},

        // Chunk sizes against the file's size.
        CheckCase{"SizeOneMoreThanItsChunks", LINUX, [](Manifest& m) { m.game[0].size += 1; },
                  {"game[0]: its chunks add up to 10 bytes, its size is 11"}},
        CheckCase{"SizeOneLessThanItsChunks", LINUX, [](Manifest& m) { m.launcher.size -= 1; },
                  {"launcher: its chunks add up to 300 bytes, its size is 299"}},
        CheckCase{"EmptyFileWithASize", LINUX, [](Manifest& m) { m.game[2].size = 1; },
                  {"game[2]: its chunks add up to 0 bytes, its size is 1"}},
        // At 2^64: a sum that wraps to the listed size is still wrong, one
        // that just fits is right.
        CheckCase{"SumWrapsToTheSize", LINUX,
                  [](Manifest& m) {
                    m.game[2].chunks = {{ID_A, MOST}, {ID_B, 1}};
                    m.game[2].size = 0;
                  },
                  {"game[2] chunk 0: chunk " + ID_A + " is listed with " + std::to_string(MOST) +
                       " bytes, more than the largest chunk (" + LARGEST + ")",
                   "game[2]: its chunks add up to " + PAST_64_BITS + " bytes, its size is 0"}},
        CheckCase{"SumPastTheLargestSize", LINUX,
                  [](Manifest& m) {
                    m.game[2].chunks = {{ID_B, 1}, {ID_A, MOST}};
                    m.game[2].size = MOST;
                  },
                  {"game[2] chunk 1: chunk " + ID_A + " is listed with " + std::to_string(MOST) +
                       " bytes, more than the largest chunk (" + LARGEST + ")",
                   "game[2]: its chunks add up to " + PAST_64_BITS + " bytes, its size is " +
                       std::to_string(MOST)}},
        CheckCase{"SumExactlyTheLargestSize", LINUX,
                  [](Manifest& m) {
                    m.game[2].chunks = {{ID_A, MOST - 1}, {ID_B, 1}};
                    m.game[2].size = MOST;
                  },
                  {"game[2] chunk 0: chunk " + ID_A + " is listed with " +
                   std::to_string(MOST - 1) + " bytes, more than the largest chunk (" + LARGEST +
                   ")"}},
        CheckCase{"ManyLargestChunksAddUp", LINUX,
                  [](Manifest& m) {
                    m.game[2].chunks.assign(1000, {ID_A, MAX_CHUNK_SIZE});
                    m.game[2].size = 1000 * MAX_CHUNK_SIZE;
                  },
                  {}},

        // Several problems at once come in manifest order: the program, the
        // launcher, then each game entry (path, chunks, sum).
        CheckCase{"SeveralInManifestOrder", LINUX,
                  [](Manifest& m) {
                    m.executable = "bin/none";
                    m.launcher.size = 1;
                    m.launcher.chunks[0].hash = "L";
                    set_path(m, 0, "a/../../b");
                    m.game[0].size = 0;
                    m.game[1].chunks[1].hash = "C";
                    m.game[1].chunks[0].size = MAX_CHUNK_SIZE + 1;
                    set_path(m, 2, "bin/game/");
                    add_file(m, "data/a.pak");
                  },
                  {"executable: manifest has no file bin/none",
                   "launcher chunk 0: chunk id L is not 64 lower-case hexadecimal characters",
                   "launcher: its chunks add up to 300 bytes, its size is 1",
                   "game[0]: manifest path a/../../b leaves the install directory",
                   "game[0]: its chunks add up to 10 bytes, its size is 0",
                   "game[1] chunk 0: chunk " + ID_A + " is listed with " + TOO_LARGE +
                       " bytes, more than the largest chunk (" + LARGEST + ")",
                   "game[1] chunk 1: chunk id C is not 64 lower-case hexadecimal characters",
                   "game[1]: its chunks add up to " + std::to_string(MAX_CHUNK_SIZE + 8) +
                       " bytes, its size is " + std::to_string(MAX_CHUNK_SIZE + 7),
                   "game[2]: manifest path bin/game/ names a folder, not a file",
                   "game[3]: manifest path data/a.pak names the same file as data/a.pak"}}),
    [](const testing::TestParamInfo<CheckCase>& row) { return row.param.name; });

// The launcher's own refusals and the check's problems are the same rows of
// one table, so a site that passes the check never meets them.
TEST(ManifestCheck, SharesTheLaunchersMessages) {
  Manifest manifest = clean_manifest();
  manifest.executable = "bin/none";
  set_path(manifest, 2, "../escape");
  const std::vector<ManifestProblem> problems = check_manifest(manifest, CURRENT_PLATFORM);
  ASSERT_EQ(problems.size(), 2u);

  Result<std::filesystem::path> program = manifest.executable_path("/install/game");
  ASSERT_FALSE(program.ok());
  EXPECT_EQ(render_error(program.error()), render_problem(problems[0]));

  Result<std::filesystem::path> escaping = manifest.game[2].local_path("/install/game");
  ASSERT_FALSE(escaping.ok());
  EXPECT_EQ(render_error(escaping.error()), render_problem(problems[1]));
}

// The program the check looks for is the one the launcher starts.
TEST(ManifestCheck, FindsTheProgramTheLauncherStarts) {
  Manifest manifest = clean_manifest();
  add_file(manifest, "bin/game");
  ASSERT_EQ(manifest.program_entry(), &manifest.game[0]);
  manifest.executable = "data/a.pak";
  EXPECT_EQ(manifest.program_entry(), &manifest.game[1]);
  manifest.executable = "data//a.pak";
  EXPECT_EQ(manifest.program_entry(), nullptr);
}

}  // namespace
}  // namespace quellan
