// make_test_site: publishes every file below GAME_DIR as a site in OUT_DIR
// (the manifest of the current platform and the chunk payloads, laid out as
// the launcher reads them), for script tests and screenshots that need a real
// site on disk. A test program, never installed.
//   make_test_site OUT_DIR GAME_DIR EXECUTABLE_RELPATH
// A file is published as executable when its owner may execute it. Chunks
// already in OUT_DIR are kept; the manifest is written last, so publishing
// into a served folder "mends" a site that answered 404 until then.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "test_site.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quellan::testing;

SiteFiles read_game(const fs::path& game_dir) {
  SiteFiles files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(game_dir)) {
    if (!entry.is_regular_file()) continue;
    const fs::perms perms = entry.status().permissions();
    SiteFile file{read_file(entry.path()), (perms & fs::perms::owner_exec) != fs::perms::none};
    // Manifest paths are "/"-separated and relative to the game folder.
    files.emplace(entry.path().lexically_relative(game_dir).generic_string(), std::move(file));
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_test_site OUT_DIR GAME_DIR EXECUTABLE_RELPATH\n");
    return 2;
  }
  const fs::path out_dir = argv[1];
  const fs::path game_dir = argv[2];
  const std::string executable = argv[3];
  try {
    const SiteFiles files = read_game(game_dir);
    if (!files.contains(executable)) {
      std::fprintf(stderr, "make_test_site: %s has no file %s\n", game_dir.c_str(), executable.c_str());
      return 1;
    }
    publish(out_dir, files, executable);
  } catch (const std::exception& e) {
    // Only file-system failures throw here: a missing GAME_DIR, an unwritable OUT_DIR.
    std::fprintf(stderr, "make_test_site: %s\n", e.what());
    return 1;
  }
  return 0;
}
