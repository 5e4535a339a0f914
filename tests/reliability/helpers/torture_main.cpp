// quellan-torture: helper of tests/reliability/crash_torture.sh.
#include <cstdio>
#include <string_view>
#include <vector>

#include "torture_commands.hpp"

namespace {

// Adjacent literals join into one string, printed whole whichever command was misused. It is plain
// text with no link to the command table, so a changed argument has to be edited here as well.
constexpr const char* USAGE =
    "usage: quellan-torture COMMAND ARGS...\n"
    "  publish SITE_ROOT SEED RELEASE [LAUNCHER_FILE]\n"
    "      release RELEASE of the synthetic game as the site's manifest (chunks\n"
    "      accumulate); with LAUNCHER_FILE, the manifest's launcher is that file\n"
    "  serve SITE_ROOT PORT_FILE LOG_FILE DELAY_MS\n"
    "      serves SITE_ROOT on 127.0.0.1 until killed; writes the port once\n"
    "      listening, logs every request path, waits DELAY_MS before each chunk\n"
    "  run TRIGGER OUT_FILE -- PROGRAM ARGS...\n"
    "      runs PROGRAM and SIGKILLs it when TRIGGER fires: none, after:MS,\n"
    "      part:DIR (a \".part\" file below DIR), filled:DIR (a \".part\" file\n"
    "      below DIR holding data), changed:DIR (a file below DIR, \".part\"\n"
    "      files aside, differs from when the run started) or file:PATH (PATH\n"
    "      exists); then waits\n"
    "      for every process that shares its output (a restarted launcher too).\n"
    "      Prints \"killed\","
    " or \"exited N\" when it ended before the trigger\n"
    "  check GAME_DIR SEED OLD NEW [final]\n"
    "      every file of release OLD or NEW (0: none) under GAME_DIR holds one\n"
    "      of its two contents in full (\".part\" files aside); with final,\n"
    "      GAME_DIR is exactly release NEW\n"
    "  check-file PATH FILE_A FILE_B\n"
    "      PATH holds exactly FILE_A's or FILE_B's content\n"
    "  leave-parts GAME_DIR SEED RELEASE\n"
    "      what a run to release RELEASE cut short leaves: the first half of\n"
    "      each file's content as its \".part\", one byte in the middle of\n"
    "      the largest flipped\n"
    "  changed-bytes SEED OLD NEW BLOCK\n"
    "      the sizes, each rounded up to whole BLOCKs, of the files of release\n"
    "      NEW that release OLD (0: none) lacks or holds otherwise\n"
    "  bytes SIZE SEED\n"
    "      SIZE seeded bytes on standard output\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace quellan::torture;
  // The views point into argv, which lasts as long as the process, so commands may keep them
  // without copying.
  const std::vector<std::string_view> all(argv + 1, argv + argc);
  // Both all[0] and the size minus one below rely on this check for at least one argument.
  if (all.empty()) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  struct Command {
    std::string_view name;
    int (*run)(Args);
  };
  // A new command needs an entry here besides its declaration in the header; without one its name
  // counts as unknown.
  constexpr Command COMMANDS[] = {
      {"publish", run_publish}, {"serve", run_serve},           {"run", run_run},
      {"check", run_check},     {"check-file", run_check_file}, {"bytes", run_bytes},
      {"leave-parts", run_leave_parts}, {"changed-bytes", run_changed_bytes}};
  // Drops the command's name, so a command sees its own first argument at index 0; "bytes 10 7"
  // passes {"10", "7"}, and a bare "bytes" passes an empty span.
  const Args args(all.data() + 1, all.size() - 1);
  // Stays 2 when no name matches, so an unknown command ends like one with bad arguments.
  int status = 2;
  for (const Command& command : COMMANDS) {
    // The names in the table differ, so at most one command runs although the loop goes on after a
    // match.
    if (command.name == all[0]) status = command.run(args);
  }
  // Goes to standard error because standard output carries the commands' results.
  if (status == 2) std::fputs(USAGE, stderr);
  return status;
}
