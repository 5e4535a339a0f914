/*
 * Keeps the stored release number from going down. keep_release_floor reads the record, refuses an
 * offered number that is too low, and writes the offered one only when it is higher. Reader and
 * writer share record_path and the format of digits plus a line end, so both must change together.
 */
#include "install/release_record.hpp"

#include <string>
#include <string_view>

#include "files/file_reader.hpp"
#include "files/write_atomic.hpp"
#include "install/site_lock.hpp"
#include "patch/src/path_text.hpp"
#include "patch/src/platform.hpp"

namespace quellan {

namespace {

// A record is a number and a line end; anything longer is no record.
constexpr std::uint64_t RECORD_LIMIT = 32;

std::filesystem::path record_path(const InstallDirs& dirs) {
  return site_folder(dirs) / ("installed-release-" + std::string(platform_name(CURRENT_PLATFORM)));
}

}  // namespace

std::optional<std::uint64_t> read_release_record(const InstallDirs& dirs) {
  Result<std::vector<std::uint8_t>> bytes = read_whole_file(record_path(dirs), RECORD_LIMIT);
  if (!bytes) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // A text without its line end may be cut short: "12" could be the start of "123", so it is not
  // taken as a number.
  if (!text.ends_with('\n')) return std::nullopt;
  return parse_release_number(text.substr(0, text.size() - 1));
}

Result<void> keep_release_floor(const InstallDirs& dirs, const SignedStatement& statement,
                                const ReleaseTrust& trust) {
  const std::optional<std::uint64_t> recorded = read_release_record(dirs);
  const std::string offered = std::to_string(statement.release);
  // With 7 recorded, 6 is refused here, 7 later returns without a write, and 8 is recorded.
  if (recorded && statement.release < *recorded) {
    return EngineError::message(
        "the site offers release {}, older than release {} installed here before; going back to an "
        "older release is refused",
        {offered, std::to_string(*recorded)});
  }
  // This applies even with a record: with 5 recorded and an oldest release of 8, an offered 6 is
  // refused.
  if (statement.release < trust.oldest_release) {
    return EngineError::message("the site offers release {}, older than release {}, the oldest this launcher installs",
                                {offered, std::to_string(trust.oldest_release)});
  }
  if (recorded && statement.release == *recorded) return {};
  const std::string text = offered + "\n";
  const std::filesystem::path path = record_path(dirs);
  return add_context(
      write_atomic(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
      [&] { return "cannot write " + path_text(path); });
}

}  // namespace quellan
