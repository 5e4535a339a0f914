// publish, check, check-file, leave-parts and bytes: the torture's site and
// its checks.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "patch/src/chunk/chunk_id.hpp"
#include "files/file_reader.hpp"
#include "seeded_bytes.hpp"
#include "synthetic_game.hpp"
#include "test_site.hpp"
#include "torture_commands.hpp"

namespace quellan::torture {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::SiteFiles;

namespace {

constexpr const char* LAUNCHER_PATH = "quellan-launcher";

// Accepts a text only when it is a number from end to end: "12" passes, while "", "-1", "12x" and
// a value beyond 64 bits give false. "12x" still leaves 12 in `value`, so use it only after true.
bool parse_number(std::string_view text, std::uint64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Reports one failed check; returns false so callers can `ok &= ...`.
bool fail(const std::string& what) {
  std::fprintf(stderr, "check failed: %s\n", what.c_str());
  return false;
}

// Release 0 means no release and gives an empty set, so a first install can be treated as an
// update from 0.
SiteFiles release_or_nothing(std::uint64_t seed, std::uint64_t release) {
  if (release == 0) return {};
  return testing::synthetic_release(seed, static_cast<int>(release));
}

// The chunk id of a file's content (read in blocks: quick even in a
// sanitizer build), or an empty text when it cannot be read.
std::string content_id(const fs::path& path) {
  auto id = hash_file(path);
  return id ? *id : std::string();
}

}  // namespace

// Arguments: site directory, seed, release and, optionally, a launcher file. run_check must later
// get the same seed, since it rebuilds the expected files from seed and release and never reads
// the site.
int run_publish(Args args) {
  std::uint64_t seed = 0;
  std::uint64_t release = 0;
  if (args.size() < 3 || args.size() > 4 || !parse_number(args[1], seed) ||
      !parse_number(args[2], release) || release == 0) {
    return 2;
  }
  std::optional<testing::SiteLauncher> launcher;
  if (args.size() == 4) launcher = testing::SiteLauncher{LAUNCHER_PATH, testing::read_file(fs::path(args[3]))};
  testing::publish(fs::path(args[0]), testing::synthetic_release(seed, static_cast<int>(release)),
                   testing::SYNTHETIC_EXECUTABLE, std::to_string(release), launcher);
  return 0;
}

// Arguments: game directory, seed, old release, new release and, optionally, the word "final".
// Without it, a file may hold either release's content, but never a mixture; with it, only the new
// release passes. Returns 0 when all holds, 1 after a failed check and 2 for unusable arguments.
int run_check(Args args) {
  std::uint64_t seed = 0;
  std::uint64_t old_release = 0;
  std::uint64_t new_release = 0;
  if (args.size() < 4 || args.size() > 5 || !parse_number(args[1], seed) ||
      !parse_number(args[2], old_release) || !parse_number(args[3], new_release) ||
      (args.size() == 5 && args[4] != "final")) {
    return 2;
  }
  const fs::path game(args[0]);
  const bool final = args.size() == 5;
  const SiteFiles old_files = release_or_nothing(seed, old_release);
  const SiteFiles new_files = release_or_nothing(seed, new_release);

  bool ok = true;
  std::set<std::string> paths;
  for (const auto& [path, file] : old_files) paths.insert(path);
  for (const auto& [path, file] : new_files) paths.insert(path);
  for (const std::string& path : paths) {
    const fs::path local = game / path;
    const auto old_file = old_files.find(path);
    const auto new_file = new_files.find(path);
    // With old files {a, b} and new files {b, c}, b must exist at any moment, while a and c may be
    // missing. Under "final", c must exist too.
    const bool listed_in_both = old_file != old_files.end() && new_file != new_files.end();
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present here and is then
    // refused as not a regular file.
    if (!fs::exists(fs::symlink_status(local, ec))) {
      // Only a file the new release adds may be missing yet, or one it drops.
      if (listed_in_both || (final && new_file != new_files.end())) ok = fail(path + " is missing");
      continue;
    }
    if (!fs::is_regular_file(fs::symlink_status(local, ec))) {
      ok = fail(path + " is not a regular file");
      continue;
    }
    const std::string id = content_id(local);
    const bool is_old = old_file != old_files.end() && id == chunk_id(old_file->second.content);
    const bool is_new = new_file != new_files.end() && id == chunk_id(new_file->second.content);
    // A file that only the old release has fails under "final", because is_new is false for it: it
    // should have been removed.
    if (final ? !is_new : !(is_old || is_new)) {
      ok = fail(
          path + " holds " + std::to_string(fs::file_size(local, ec)) + " bytes that are " +
          (final ? "not release " + std::to_string(new_release) : "neither release's content"));
    }
  }

  // Extra files are looked for only at the end; before that, a leftover such as "x.part" is
  // tolerated.
  if (final) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(game, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_directory()) continue;
      const std::string relative = it->path().lexically_relative(game).generic_string();
      if (!new_files.contains(relative)) ok = fail("unlisted file " + relative);
    }
  }
  return ok ? 0 : 1;
}

int run_check_file(Args args) {
  if (args.size() != 3) return 2;
  const std::string id = content_id(fs::path(args[0]));
  // Without the empty test, an unreadable file would match an unreadable candidate, as both give
  // an empty id.
  if (!id.empty() && (id == content_id(fs::path(args[1])) || id == content_id(fs::path(args[2]))))
    return 0;
  fail(std::string(args[0]) + " matches neither file");
  return 1;
}

int run_bytes(Args args) {
  std::uint64_t size = 0;
  std::uint64_t seed = 0;
  if (args.size() != 2 || !parse_number(args[0], size) || !parse_number(args[1], seed)) return 2;
  const Bytes bytes = testing::seeded_bytes(static_cast<std::size_t>(size), seed);
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}

// Puts the first half of each file of the release at its path plus ".part" below the game
// directory, as if downloads had stopped midway. The largest file's part is also damaged, so that
// its length is right but its content is not.
int run_leave_parts(Args args) {
  std::uint64_t seed = 0;
  std::uint64_t release = 0;
  if (args.size() != 3 || !parse_number(args[1], seed) || !parse_number(args[2], release) || release == 0) {
    return 2;
  }
  const fs::path game(args[0]);
  const SiteFiles files = testing::synthetic_release(seed, static_cast<int>(release));
  std::string largest;
  for (const auto& [path, file] : files) {
    // The strict comparison keeps the first of several equally large files, so just one part is
    // damaged.
    if (largest.empty() || file.content.size() > files.at(largest).content.size()) largest = path;
  }
  for (const auto& [path, file] : files) {
    Bytes half(file.content.begin(), file.content.begin() + static_cast<std::ptrdiff_t>(file.content.size() / 2));
    // Flipping one bit is sure to change the byte: a 100-byte file has a 50-byte half, and its
    // byte 25 changes. A file of 0 or 1 bytes has an empty half with no byte to flip.
    if (path == largest && !half.empty()) half[half.size() / 2] ^= 0x01;
    std::error_code ec;
    fs::create_directories((game / path).parent_path(), ec);
    testing::write_file(game / (path + ".part"), half);
  }
  return 0;
}

// Prints the summed sizes of the files that the new release adds or changes, each rounded up to
// whole blocks. Dropped files add nothing, and a block of 0 is refused because it is the divisor.
int run_changed_bytes(Args args) {
  std::uint64_t seed = 0;
  std::uint64_t old_release = 0;
  std::uint64_t new_release = 0;
  std::uint64_t block = 0;
  if (args.size() != 4 || !parse_number(args[0], seed) || !parse_number(args[1], old_release) ||
      !parse_number(args[2], new_release) || !parse_number(args[3], block) || block == 0) {
    return 2;
  }
  const SiteFiles old_files = release_or_nothing(seed, old_release);
  std::uint64_t total = 0;
  for (const auto& [path, file] : release_or_nothing(seed, new_release)) {
    const auto old_file = old_files.find(path);
    if (old_file != old_files.end() && old_file->second.content == file.content) continue;
    // With blocks of 4096, 5000 bytes give 9095 / 4096 = 2 blocks, so 8192; exactly 4096 bytes
    // stay 4096, and an empty file adds 0.
    total += (file.content.size() + block - 1) / block * block;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(total));
  return 0;
}

}  // namespace quellan::torture
