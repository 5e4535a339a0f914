/*
 * Pins which problems check_manifest and check_for_install report, in what words and in what
 * order. Table rows start from clean_manifest(), apply an edit and list the expected messages;
 * describe() turns a problem into its place plus its text. A second table lowers the count limits
 * instead of growing the manifest, and a third compares install outcomes with the launcher entry
 * ignored and installed. Rows address entries and chunks by index, so the layout of
 * clean_manifest() is shared by the tables and changing it breaks expected texts. The single tests
 * at the end tie the check to what the launcher itself looks up and refuses.
 */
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

// Adding 1 to this wraps an unsigned 64-bit sum to 0, which the size rows near the end of the
// first table rely on.
constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();
const std::string ID_A(64, 'a');
const std::string ID_B(64, 'b');
// Uses all sixteen lower-case hexadecimal digits, so a check that wrongly refused one of them
// would fail on the unedited manifest.
const std::string ID_C = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// An entry whose size is what its chunks add up to (the sums here fit).
FileEntry entry(std::string path, std::vector<ChunkRef> chunks) {
  FileEntry file;
  file.path = std::move(path);
  // Any well-formed id will do for the whole file: no row expects a problem about this field.
  file.hash = ID_C;
  // The sizes are added up before the next line moves the list away; after the move the loop could
  // find nothing to add.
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
  // The first chunk of data/a.pak has exactly the largest size allowed, so one byte more is too
  // many. docs/empty.txt has no chunks and size 0, which lets rows replace its path or its chunks
  // without disturbing anything else.
  manifest.game = {entry("bin/game", {{ID_B, 10}}),
                   entry("data/a.pak", {{ID_A, MAX_CHUNK_SIZE}, {ID_C, 7}}),
                   entry("docs/empty.txt", {})};
  // Must equal the path of game[0] character for character. Rows that rename that entry have to
  // change this as well, or they get a missing program on top of the problem they are about.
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
  // Cross-checks problem_entry for each problem that gets described: no entry for the program,
  // otherwise the address of the very entry inside this manifest. The manifest passed in must
  // therefore be the object that was checked, not a copy.
  const FileEntry* concerned = problem_entry(manifest, problem);
  switch (problem.field) {
    case ManifestField::Executable: EXPECT_EQ(concerned, nullptr); break;
    case ManifestField::Launcher: EXPECT_EQ(concerned, &manifest.launcher); break;
    // at() throws on an index past the list, so a wrong entry number fails the test instead of
    // reading beyond the vector.
    case ManifestField::Game: EXPECT_EQ(concerned, &manifest.game.at(problem.entry)); break;
  }
  // Tests whether a chunk number is present, not whether it is non-zero: chunk 0 is a valid place
  // and has to be shown.
  if (problem.chunk) where += " chunk " + std::to_string(*problem.chunk);
  return where + ": " + render_problem(problem);
}

struct CheckCase {
  std::string name;
  Platform platform;
  // Edits a fresh clean_manifest() in place, so rows cannot influence each other. An empty lambda
  // leaves it as it is.
  std::function<void(Manifest&)> change;
  std::vector<std::string> problems;  // describe() of each, in order
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure output,
// where it would otherwise dump the bytes of the struct.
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
  // Compares the whole list, so a problem that is missing, extra, repeated or out of order fails
  // the row. A row with an empty list states that the edit is allowed.
  EXPECT_EQ(found, row.problems);
}

constexpr Platform LINUX = Platform::LinuxX86_64;
constexpr Platform WINDOWS = Platform::WindowsX86_64;
constexpr Platform MACOS = Platform::MacOs;

// Changes the path alone; chunks and size still agree, so only path rules can react. Some rows
// pass "m.executable = ..." as the path: the assignment runs first and its result is copied, which
// gives the program and entry 0 the same name in one step.
void set_path(Manifest& manifest, std::size_t i, std::string path) {
  manifest.game.at(i).path = std::move(path);
}

// The new entry has one valid chunk of 1 byte and a matching size, so only its path can cause a
// problem. The first file added becomes game[3], the next one game[4], and the expected texts
// count on that.
void add_file(Manifest& manifest, std::string path) {
  manifest.game.push_back(entry(std::move(path), {{ID_B, 1}}));
}

// Taken from the real limits, so the rows at the limit and one past it follow when a limit
// changes.
const std::size_t PATH_BYTES = MANIFEST_LIMITS.path_bytes;
// nested() subtracts 1 from its argument and so needs at least 1. For 3 it joins two "d/" and an
// "f" to "d/d/f".
const std::size_t COMPONENTS = MANIFEST_LIMITS.path_components;

// With 0 times the result is empty. The count is in repeats, not bytes: 31 repeats of a two-byte
// character make 62 bytes.
std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// A path of `components` components: "d/d/.../f".
std::string nested(std::size_t components) { return repeated("d/", components - 1) + "f"; }

const std::string TOO_LARGE = std::to_string(MAX_CHUNK_SIZE + 1);
const std::string LARGEST = std::to_string(MAX_CHUNK_SIZE);
// Expected in place of a number when a sum no longer fits 64 bits, because the wrapped value would
// mislead the reader.
const std::string PAST_64_BITS = "more than 18446744073709551615";

// The last argument names each test after its row, so row names must be unique and consist of
// letters and digits only. The platform is part of the row because the same path can be fine for
// one and refused for another: "docs\" is a folder on Windows and a file name on Linux.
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
                    // An empty or "." component inside a path is skipped when files are compared,
                    // so entries 3 and 5 name data/a.pak again. A leading "." is refused as a path
                    // that leaves, and that entry is not reported as a duplicate as well.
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
                    // The problem belongs to the file, game[2], not to the paths below it. It is
                    // reported once and names the first such path in the list, so the second one
                    // here adds nothing.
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
                    // The first "bin" is reported as a folder of bin/game. The second is only a
                    // duplicate of the first; it does not repeat the folder problem.
                    add_file(m, "bin");
                    add_file(m, "bin");
                  },
                  {"game[3]: manifest path bin is a file and also a folder of bin/game",
                   "game[4]: manifest path bin names the same file as bin"}},
        CheckCase{"PrefixOfANameIsNoFolder", LINUX, [](Manifest& m) { add_file(m, "data/a"); }, {}},

        // A path where another one's temporary file goes, whichever comes first.
        CheckCase{"PathPlusPartAfterThePath", LINUX,
                  [](Manifest& m) { add_file(m, "data/a.pak.part"); },
                  {"game[3]: manifest path data/a.pak.part is in the way of the temporary file of "
                   "data/a.pak"}},
        CheckCase{"PathPlusPartBeforeThePath", LINUX,
                  [](Manifest& m) {
                    // The entry ending in ".part" gets the problem even though it is listed before
                    // the file whose temporary file it blocks. The check therefore cannot decide
                    // this by looking only at earlier entries.
                    add_file(m, "x.part");
                    add_file(m, "x");
                  },
                  {"game[3]: manifest path x.part is in the way of the temporary file of x"}},
        CheckCase{"PathPlusPartSpelledOtherwise", MACOS,
                  [](Manifest& m) { add_file(m, "data//./a.pak.part"); },
                  {"game[3]: manifest path data//./a.pak.part is in the way of the temporary "
                   "file of data/a.pak"}},
        CheckCase{"FolderWhereATemporaryFileGoes", LINUX,
                  [](Manifest& m) {
                    // Here bin/game.part is not listed itself but is the folder of two paths. The
                    // first of them carries the problem; the second is not reported again for the
                    // same folder.
                    add_file(m, "bin/game.part/x");
                    add_file(m, "bin/game.part/y");
                  },
                  {"game[3]: manifest path bin/game.part/x is in the way of the temporary file "
                   "of bin/game"}},
        CheckCase{"BackslashPathPlusPartOnWindows", WINDOWS,
                  [](Manifest& m) { add_file(m, "bin\\game.part"); },
                  {"game[3]: manifest path bin\\game.part is in the way of the temporary file "
                   "of bin/game"}},
        CheckCase{"BackslashPathPlusPartIsAnotherFolderOnLinux", LINUX,
                  [](Manifest& m) { add_file(m, "bin\\game.part"); }, {}},
        CheckCase{"PartOfAFolderIsNoProblem", LINUX, [](Manifest& m) { add_file(m, "data.part"); },
                  {}},
        CheckCase{"OtherSuffixesAreNoProblem", LINUX,
                  [](Manifest& m) {
                    // Only the exact, lower-case suffix ".part" counts, and only when the path
                    // without it is listed. The last name would be the temporary file of
                    // data/a.pa, which the manifest does not have.
                    add_file(m, "data/a.pak.parts");
                    add_file(m, "data/a.pak.Part");
                    add_file(m, "data/a.pa.part");
                  },
                  {}},
        CheckCase{"DuplicateInTheWayIsTheDuplicateProblem", LINUX,
                  [](Manifest& m) {
                    // The second entry stands in the way just as much as the first, but a
                    // duplicate is reported as a duplicate only.
                    add_file(m, "bin/game.part");
                    add_file(m, "bin/game.part");
                  },
                  {"game[3]: manifest path bin/game.part is in the way of the temporary file of "
                   "bin/game",
                   "game[4]: manifest path bin/game.part names the same file as bin/game.part"}},
        CheckCase{"LauncherBesideAGamePathPlusPart", LINUX,
                  [](Manifest& m) { m.launcher.path = "bin/game.part"; }, {}},

        // Path limits, at the limit and one past it.
        CheckCase{"PathAtTheByteLimit", LINUX,
                  [](Manifest& m) { set_path(m, 2, std::string(PATH_BYTES, 'p')); }, {}},
        CheckCase{"PathOneBytePastTheLimit", LINUX,
                  [](Manifest& m) { set_path(m, 2, std::string(PATH_BYTES + 1, 'p')); },
                  {"game[2]: manifest path " + std::string(64, 'p') + "... is longer than " +
                   std::to_string(PATH_BYTES) + " bytes"}},
        CheckCase{"LongPathIsShownUpToAWholeCharacter", LINUX,
                  [](Manifest& m) { set_path(m, 2, "a" + repeated("\xc3\xa9", PATH_BYTES)); },
                  {"game[2]: manifest path a" + repeated("\xc3\xa9", 31) + "... is longer than " +
                   std::to_string(PATH_BYTES) + " bytes"}},
        CheckCase{"LauncherPathPastTheByteLimit", LINUX,
                  [](Manifest& m) { m.launcher.path = std::string(PATH_BYTES + 1, 'l'); },
                  {"launcher: manifest path " + std::string(64, 'l') + "... is longer than " +
                   std::to_string(PATH_BYTES) + " bytes"}},
        CheckCase{"PathAtTheComponentLimit", LINUX,
                  [](Manifest& m) { set_path(m, 2, nested(COMPONENTS)); }, {}},
        CheckCase{"PathOneComponentPastTheLimit", LINUX,
                  [](Manifest& m) { set_path(m, 2, nested(COMPONENTS + 1)); },
                  {"game[2]: manifest path " + nested(COMPONENTS + 1) + " has more than " +
                   std::to_string(COMPONENTS) + " components"}},
        // Empty and "." components count: the limit bounds the work on a path.
        CheckCase{"EmptyComponentsCount", LINUX,
                  [](Manifest& m) { set_path(m, 2, "a" + std::string(COMPONENTS, '/') + "b"); },
                  {"game[2]: manifest path a" + std::string(COMPONENTS, '/') + "b has more than " +
                   std::to_string(COMPONENTS) + " components"}},
        CheckCase{"BackslashesCountOnWindows", WINDOWS,
                  [](Manifest& m) { set_path(m, 2, repeated("d\\", COMPONENTS) + "f"); },
                  {"game[2]: manifest path " + repeated("d\\", COMPONENTS) + "f has more than " +
                   std::to_string(COMPONENTS) + " components"}},
        CheckCase{"BackslashesMakeOneComponentOnLinux", LINUX,
                  [](Manifest& m) { set_path(m, 2, repeated("d\\", COMPONENTS) + "f"); }, {}},

        // The program.
        CheckCase{"ProgramNotListed", LINUX, [](Manifest& m) { m.executable = "bin/none"; },
                  {"executable: manifest has no file bin/none"}},
        // Windows starts these through cmd.exe, which would read the game's
        // arguments (the site's address) as commands.
        CheckCase{"BatchFileAsProgramOnWindows", WINDOWS, [](Manifest& m) { set_path(m, 0, m.executable = "bin/game.bat"); },
                  {"executable: manifest names bin/game.bat as the game, which Windows would run through cmd.exe"}},
        CheckCase{"CommandFileInAnyCaseOnWindows", WINDOWS, [](Manifest& m) { set_path(m, 0, m.executable = "bin/GAME.Cmd"); },
                  {"executable: manifest names bin/GAME.Cmd as the game, which Windows would run through cmd.exe"}},
        CheckCase{"TrailingDotsAndSpacesAreDroppedByWindows", WINDOWS,
                  [](Manifest& m) { set_path(m, 0, m.executable = "bin/game.bat. ."); },
                  {"executable: manifest names bin/game.bat. . as the game, which Windows would run through cmd.exe"}},
        CheckCase{"BatchFileAsProgramElsewhere", LINUX, [](Manifest& m) { set_path(m, 0, m.executable = "bin/game.bat"); }, {}},
        CheckCase{"OtherExtensionsOnWindows", WINDOWS, [](Manifest& m) { set_path(m, 0, m.executable = "bin/game.batch"); }, {}},
        CheckCase{"ProgramNamedByAnotherSpelling", WINDOWS,
                  [](Manifest& m) { m.executable = "bin\\game"; },
                  {"executable: manifest has no file bin\\game"}},
        CheckCase{"ProgramWithARefusedPathIsThePathProblem", LINUX,
                  [](Manifest& m) {
                    // The program is found by its name, which matches entry 0, so there is no "has
                    // no file" problem. The unusable path is reported once, at the entry that has
                    // it.
                    set_path(m, 0, "../game");
                    m.executable = "../game";
                  },
                  {"game[0]: manifest path ../game leaves the install directory"}},
        CheckCase{"NoGameAtAll", MACOS,
                  [](Manifest& m) {
                    // The launcher entry is still in order, so the program is the only problem.
                    // Its name is empty, which is why the expected message ends in a space.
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
                    // One fault per id: the right length in upper case, one character short and
                    // one too long. They sit in three entries, so the row also shows that the
                    // launcher's chunks are checked like those of game files.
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
                    // The size of the file grows along with its chunk, so the sum still agrees and
                    // only the limit on a single chunk is crossed.
                    m.game[1].chunks[0].size += 1;
                    m.game[1].size += 1;
                  },
                  {"game[1] chunk 0: chunk " + ID_A + " is listed with " + TOO_LARGE +
                   " bytes, more than the largest chunk (" + LARGEST + ")"}},
        CheckCase{"ChunkIdAndSizeBothWrong", LINUX,
                  [](Manifest& m) {
                    // One chunk can have two problems, and the id comes before the size. The
                    // launcher's size is set to match its only chunk, otherwise a third problem
                    // about the sum would follow.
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
                    // In 64 bits MOST + 1 wraps to 0, exactly the listed size. A plain addition
                    // would find the two equal, so the check has to notice the overflow itself.
                    m.game[2].chunks = {{ID_A, MOST}, {ID_B, 1}};
                    m.game[2].size = 0;
                  },
                  {"game[2] chunk 0: chunk " + ID_A + " is listed with " + std::to_string(MOST) +
                       " bytes, more than the largest chunk (" + LARGEST + ")",
                   "game[2]: its chunks add up to " + PAST_64_BITS + " bytes, its size is 0"}},
        CheckCase{"SumPastTheLargestSize", LINUX,
                  [](Manifest& m) {
                    // The small chunk comes first and the listed size is MOST. A sum clamped at
                    // the largest value would seem to match here, just as a wrapped one would in
                    // the row above.
                    m.game[2].chunks = {{ID_B, 1}, {ID_A, MOST}};
                    m.game[2].size = MOST;
                  },
                  {"game[2] chunk 1: chunk " + ID_A + " is listed with " + std::to_string(MOST) +
                       " bytes, more than the largest chunk (" + LARGEST + ")",
                   "game[2]: its chunks add up to " + PAST_64_BITS + " bytes, its size is " +
                       std::to_string(MOST)}},
        CheckCase{"SumExactlyTheLargestSize", LINUX,
                  [](Manifest& m) {
                    // MOST - 1 plus 1 is exactly MOST and does not overflow, so nothing is said
                    // about the sum. Only the oversized chunk remains.
                    m.game[2].chunks = {{ID_A, MOST - 1}, {ID_B, 1}};
                    m.game[2].size = MOST;
                  },
                  {"game[2] chunk 0: chunk " + ID_A + " is listed with " +
                   std::to_string(MOST - 1) + " bytes, more than the largest chunk (" + LARGEST +
                   ")"}},
        CheckCase{"ManyLargestChunksAddUp", LINUX,
                  [](Manifest& m) {
                    // Lists the same chunk a thousand times: repeating an id is allowed, and the
                    // sum counts every listing. With the largest chunk at 4,194,304 bytes the file
                    // comes to 4,194,304,000.
                    m.game[2].chunks.assign(1000, {ID_A, MAX_CHUNK_SIZE});
                    m.game[2].size = 1000 * MAX_CHUNK_SIZE;
                  },
                  {}},

        // Several problems at once come in manifest order: the program, the
        // launcher, then each game entry (path, chunks, sum).
        CheckCase{"SeveralInManifestOrder", LINUX,
                  [](Manifest& m) {
                    // Edits are made in a different order from the expected one, so the order can
                    // only come from the manifest. Within an entry the path comes first, then its
                    // chunks by index, then the sum.
                    m.executable = "bin/none";
                    m.launcher.size = 1;
                    m.launcher.chunks[0].hash = "L";
                    set_path(m, 0, "a/../../b");
                    // The path of this entry is refused too, yet its sum is still checked: a bad
                    // path does not end the work on an entry.
                    m.game[0].size = 0;
                    m.game[1].chunks[1].hash = "C";
                    // The listed size of the file is left at MAX_CHUNK_SIZE + 7 while its chunks
                    // now add up to MAX_CHUNK_SIZE + 8, so the entry also gets a problem about its
                    // sum.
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

// The counts, at their limit and one past it. The clean manifest has 3 game
// files, 2 chunks in data/a.pak and 4 chunks in all (the launcher's one
// first); the limits are lowered to those counts or one below them.
struct CountCase {
  std::string name;
  ManifestLimits limits;
  std::vector<std::string> problems;
};

void PrintTo(const CountCase& row, std::ostream* out) { *out << row.name; }

// Takes a pointer to the member to change and leaves the other limits at their normal values, so a
// row can cross only the limit it names.
ManifestLimits limits_with(std::size_t ManifestLimits::*count, std::size_t value) {
  ManifestLimits limits = MANIFEST_LIMITS;
  limits.*count = value;
  return limits;
}

class ManifestCheckCounts : public testing::TestWithParam<CountCase> {};

TEST_P(ManifestCheckCounts, RefusesOnlyPastTheLimit) {
  const Manifest manifest = clean_manifest();
  std::vector<std::string> found;
  for (const ManifestProblem& problem : check_manifest(manifest, LINUX, GetParam().limits)) {
    found.push_back(describe(manifest, problem));
  }
  // An overrun is reported once, at the first item past the limit. With 0 chunks allowed, all 4
  // are too many, but only the launcher's chunk is named.
  EXPECT_EQ(found, GetParam().problems);
}

// Chunks are counted across entries in manifest order: the launcher's is the first, bin/game's the
// second, and data/a.pak has the third and fourth. With 3 allowed, the one past the limit is
// therefore game[1] chunk 1. The entry or chunk named is the zero-based index, so with 2 files
// allowed the third is game[2].
INSTANTIATE_TEST_SUITE_P(
    Table, ManifestCheckCounts,
    testing::Values(
        CountCase{"GameFilesAtTheLimit", limits_with(&ManifestLimits::game_files, 3), {}},
        CountCase{"GameFilesPastTheLimit",
                  limits_with(&ManifestLimits::game_files, 2),
                  {"game[2]: more than 2 game files in the manifest"}},
        CountCase{"ChunksOfAFileAtTheLimit", limits_with(&ManifestLimits::file_chunks, 2), {}},
        CountCase{"ChunksOfAFilePastTheLimit",
                  limits_with(&ManifestLimits::file_chunks, 1),
                  {"game[1] chunk 1: more than 1 chunks in one file"}},
        CountCase{"ChunksInAllAtTheLimit", limits_with(&ManifestLimits::manifest_chunks, 4), {}},
        CountCase{"ChunksInAllPastTheLimit",
                  limits_with(&ManifestLimits::manifest_chunks, 3),
                  {"game[1] chunk 1: more than 3 chunks in the manifest"}},
        CountCase{"LauncherChunksCount",
                  limits_with(&ManifestLimits::manifest_chunks, 0),
                  {"launcher chunk 0: more than 0 chunks in the manifest"}}),
    [](const testing::TestParamInfo<CountCase>& row) { return row.param.name; });

// What the engine refuses before it writes anything: the problems it would
// otherwise meet only on the disk, or never; the others stay where the
// engine meets them. "ok" when the manifest passes.
struct InstallCase {
  std::string name;
  // Edits a fresh clean_manifest(); both outcomes below are taken from that same edited manifest.
  std::function<void(Manifest&)> change;
  std::string ignoring_launcher;   // the outcome when the launcher entry is ignored
  std::string installing_launcher;  // and when it is installed
};

void PrintTo(const InstallCase& row, std::ostream* out) { *out << row.name; }

// Reduces a check to one string, so a row can state success and failure in the same way. The
// platform is fixed to Linux; the rule that applies only on Windows has its own test further down.
std::string install_outcome(const Manifest& manifest, LauncherEntry launcher) {
  const Result<void> checked = check_for_install(manifest, LINUX, launcher);
  return checked.ok() ? "ok" : render_error(checked.error());
}

class CheckForInstall : public testing::TestWithParam<InstallCase> {};

TEST_P(CheckForInstall, RefusesWhatCannotBeInstalledSoundly) {
  Manifest manifest = clean_manifest();
  GetParam().change(manifest);
  // Checking both modes on every row shows which refusals depend on the launcher entry and which
  // hold either way.
  EXPECT_EQ(install_outcome(manifest, LauncherEntry::Ignored), GetParam().ignoring_launcher);
  EXPECT_EQ(install_outcome(manifest, LauncherEntry::Installed), GetParam().installing_launcher);
}

const std::string NAMES_A_FOLDER = "manifest path data/ names a folder, not a file";

// Install errors name the file by its path, as in "data/a.pak: its chunks add up to ...", where
// describe() would give the index. A row with "ok" twice has a problem that check_manifest reports
// but that does not stop the install at this point.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckForInstall,
    testing::Values(
        InstallCase{"Clean", [](Manifest&) {}, "ok", "ok"},
        // Refused before anything is written.
        InstallCase{"PathNamesAFolder", [](Manifest& m) { set_path(m, 2, "data/"); },
                    NAMES_A_FOLDER, NAMES_A_FOLDER},
        InstallCase{"SameFileTwice", [](Manifest& m) { add_file(m, "bin//game"); },
                    "manifest path bin//game names the same file as bin/game",
                    "manifest path bin//game names the same file as bin/game"},
        InstallCase{"InTheWayOfATemporaryFile", [](Manifest& m) { add_file(m, "bin/game.part"); },
                    "manifest path bin/game.part is in the way of the temporary file of bin/game",
                    "manifest path bin/game.part is in the way of the temporary file of bin/game"},
        InstallCase{"GameChunksDoNotAddUp", [](Manifest& m) { m.game[1].size += 1; },
                    "data/a.pak: its chunks add up to " + std::to_string(MAX_CHUNK_SIZE + 7) +
                        " bytes, its size is " + std::to_string(MAX_CHUNK_SIZE + 8),
                    "data/a.pak: its chunks add up to " + std::to_string(MAX_CHUNK_SIZE + 7) +
                        " bytes, its size is " + std::to_string(MAX_CHUNK_SIZE + 8)},
        InstallCase{"PathTooDeep", [](Manifest& m) { set_path(m, 2, nested(COMPONENTS + 1)); },
                    "manifest path " + nested(COMPONENTS + 1) + " has more than " +
                        std::to_string(COMPONENTS) + " components",
                    "manifest path " + nested(COMPONENTS + 1) + " has more than " +
                        std::to_string(COMPONENTS) + " components"},
        // The launcher entry's problems count only when it is installed.
        InstallCase{"LauncherChunksDoNotAddUp", [](Manifest& m) { m.launcher.size = 1; }, "ok",
                    "quellan-launcher: its chunks add up to 300 bytes, its size is 1"},
        InstallCase{"LauncherPathEmpty", [](Manifest& m) { m.launcher.path = ""; }, "ok",
                    "manifest path  names a folder, not a file"},
        // Left to where the engine meets them.
        InstallCase{"PathLeaves", [](Manifest& m) { set_path(m, 2, "../x"); }, "ok", "ok"},
        InstallCase{"ChunkIdMalformed", [](Manifest& m) { m.game[0].chunks[0].hash = "x"; }, "ok",
                    "ok"},
        InstallCase{"ChunkTooLarge",
                    [](Manifest& m) {
                      // The file's size has to follow its chunk. A sum that disagrees is refused
                      // here, and would hide that the oversized chunk alone is let through.
                      m.game[0].chunks[0].size = MAX_CHUNK_SIZE + 1;
                      m.game[0].size = MAX_CHUNK_SIZE + 1;
                    },
                    "ok", "ok"},
        InstallCase{"ProgramNotListed", [](Manifest& m) { m.executable = "bin/none"; }, "ok", "ok"},
        // The first refused problem in manifest order, past the others.
        InstallCase{"FirstRefusedInManifestOrder",
                    [](Manifest& m) {
                      // The missing program is passed over in both modes. With the launcher
                      // installed, its wrong sum comes next and is the answer. With it ignored,
                      // the search goes on past the leaving path of game[0] and the bad id in
                      // game[1] and stops at the folder name in game[2].
                      m.executable = "bin/none";
                      m.launcher.size = 1;
                      set_path(m, 0, "../x");
                      m.game[1].chunks[0].hash = "x";
                      set_path(m, 2, "data/");
                    },
                    NAMES_A_FOLDER,
                    "quellan-launcher: its chunks add up to 300 bytes, its size is 1"}),
    [](const testing::TestParamInfo<InstallCase>& row) { return row.param.name; });

// The launcher's own refusals and the check's problems are the same rows of
// one table, so a site that passes the check never meets them.
TEST(ManifestCheck, SharesTheLaunchersMessages) {
  Manifest manifest = clean_manifest();
  manifest.executable = "bin/none";
  set_path(manifest, 2, "../escape");
  // executable_path and local_path take no platform argument, so the check is run for the platform
  // of this build to compare like with like.
  const std::vector<ManifestProblem> problems = check_manifest(manifest, CURRENT_PLATFORM);
  // Stops the test here on any other count, since both problems are indexed below: first the
  // program, then game[2].
  ASSERT_EQ(problems.size(), 2u);

  Result<std::filesystem::path> program = manifest.executable_path("/install/game");
  ASSERT_FALSE(program.ok());
  EXPECT_EQ(render_error(program.error()), render_problem(problems[0]));

  // The file goes through local_path on its own, so the wording is compared for a game entry as
  // well as for the program.
  Result<std::filesystem::path> escaping = manifest.game[2].local_path("/install/game");
  ASSERT_FALSE(escaping.ok());
  EXPECT_EQ(render_error(escaping.error()), render_problem(problems[1]));
}

// A Windows launcher refuses a game that cmd.exe would run before it writes
// anything; other platforms start such a file like any other.
TEST(CheckForInstall, RefusesAProgramWindowsWouldRunThroughCmd) {
  Manifest manifest = clean_manifest();
  // Renames the entry and the program together. If only one changed, the program would not be
  // listed and the test would no longer be about how Windows starts it.
  set_path(manifest, 0, manifest.executable = "bin/game.cmd");
  // The platform is passed in, so the Windows rule is tested on whichever system the tests run.
  const Result<void> on_windows = check_for_install(manifest, WINDOWS, LauncherEntry::Ignored);
  ASSERT_FALSE(on_windows.ok());
  EXPECT_EQ(render_error(on_windows.error()),
            "manifest names bin/game.cmd as the game, which Windows would run through cmd.exe");
  EXPECT_TRUE(check_for_install(manifest, LINUX, LauncherEntry::Ignored).ok());
}

// The program the check looks for is the one the launcher starts.
TEST(ManifestCheck, FindsTheProgramTheLauncherStarts) {
  Manifest manifest = clean_manifest();
  // Adds a second entry with the program's name, as game[3]. The lookup must return the first
  // match, and the comparison is by address because the two paths are equal.
  add_file(manifest, "bin/game");
  ASSERT_EQ(manifest.program_entry(), &manifest.game[0]);
  manifest.executable = "data/a.pak";
  EXPECT_EQ(manifest.program_entry(), &manifest.game[1]);
  // This spelling would reach the same file on disk, but the program is looked up by exact text,
  // so no entry is found and the result is null.
  manifest.executable = "data//a.pak";
  EXPECT_EQ(manifest.program_entry(), nullptr);
}

}  // namespace
}  // namespace quellan
