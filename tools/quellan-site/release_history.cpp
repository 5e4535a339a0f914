/*
 * Keeps a platform's publishing history on disk: numbered copies of earlier manifests, and a small
 * record of the current release's number. The number is worked out from three sources, the record,
 * the newest copy and the current manifest, so it survives a lost or outdated record. next_release
 * and keep_current_release compare the new bytes with the manifest still in place, so both have to
 * run before it is replaced. keep_current_release must also come before record_release_number, or
 * the old manifest would be filed under the new number.
 */
#include "release_history.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>

#include "files/file_reader.hpp"
#include "files/os_error.hpp"
#include "files/write_atomic.hpp"
#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/manifest_json.hpp"
#include "patch/src/signature/manifest_signature.hpp"
#include "site_paths.hpp"
#include "patch/src/path_text.hpp"

namespace quellan::site {

namespace {

namespace fs = std::filesystem;

// Padding makes name order follow number order up to 99999999; larger numbers are written in full.
constexpr std::size_t SEQUENCE_DIGITS = 8;
constexpr std::string_view COPY_SUFFIX = ".json";
constexpr std::string_view NUMBER_RECORD = "current-release";
// Ample for a record: the largest 64-bit number takes 20 digits and a line break.
constexpr std::uint64_t RECORD_LIMIT = 64;

bool all_digits(std::string_view text) {
  // Rejects the empty text explicitly, since all_of is true for it.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

fs::path number_record(const fs::path& site, Platform platform) {
  return release_dir(site, platform) / std::string(NUMBER_RECORD);
}

// The recorded number, or nothing when there is no record or it is not one
// number on one line.
Result<std::optional<std::uint64_t>> recorded_number(const fs::path& site, Platform platform) {
  const fs::path path = number_record(site, platform);
  std::error_code code;
  // Only a clean "does not exist" means no record. If the lookup itself fails, the read below goes
  // ahead and reports the reason.
  if (!fs::exists(path, code) && !code) return std::optional<std::uint64_t>();
  Result<std::vector<std::uint8_t>> bytes = read_whole_file(path, RECORD_LIMIT);
  if (!bytes) return std::move(bytes).error().with_context("cannot read " + path_text(path));
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // A record without its final line break may be cut short, and "12" left over from "123" must not
  // pass for a number. It then counts as no record.
  if (!text.ends_with('\n')) return std::optional<std::uint64_t>();
  return parse_release_number(text.substr(0, text.size() - 1));
}

Result<std::optional<std::vector<std::uint8_t>>> current_manifest(const fs::path& site, Platform platform) {
  const fs::path current = manifest_file(site, platform);
  std::error_code code;
  // As with the record, a failed lookup is not taken for a missing manifest.
  if (!fs::exists(current, code) && !code) return std::optional<std::vector<std::uint8_t>>();
  Result<std::vector<std::uint8_t>> bytes = read_whole_file(current, UINT64_MAX);
  if (!bytes) return std::move(bytes).error().with_context("cannot read " + path_text(current));
  return std::optional<std::vector<std::uint8_t>>(std::move(bytes).value());
}

}  // namespace

std::string release_copy_name(std::uint64_t sequence, std::string_view hash) {
  std::string digits = std::to_string(sequence);
  // 42 becomes "00000042-{hash}.json".
  if (digits.size() < SEQUENCE_DIGITS) digits.insert(0, SEQUENCE_DIGITS - digits.size(), '0');
  return digits + "-" + std::string(hash) + std::string(COPY_SUFFIX);
}

std::optional<Release> parse_release_copy_name(std::string_view file_name) {
  if (!file_name.ends_with(COPY_SUFFIX)) return std::nullopt;
  file_name.remove_suffix(COPY_SUFFIX.size());
  const std::size_t dash = file_name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view digits = file_name.substr(0, dash);
  const std::string_view hash = file_name.substr(dash + 1);
  // Digits only, so a sign or an empty number fails here. Their count is free: "7-{hash}.json"
  // parses as release 7.
  if (!all_digits(digits) || !is_chunk_id(hash)) return std::nullopt;
  std::uint64_t sequence = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), sequence);
  // A number too large for 64 bits comes back as an error. 0 is refused because
  // current_release_number uses it for "no release".
  if (error != std::errc() || end != digits.data() + digits.size() || sequence == 0) {
    return std::nullopt;
  }
  // The path stays empty; the caller knows the folder and fills it in.
  return Release{sequence, std::string(hash), {}};
}

Result<std::vector<Release>> list_release_copies(const fs::path& site, Platform platform) {
  const fs::path folder = release_dir(site, platform);
  std::vector<Release> copies;
  std::error_code code;
  if (!fs::exists(folder, code) && !code) return copies;
  fs::directory_iterator it(folder, code);
  if (code) return os_error(code).with_context("cannot list " + path_text(folder));
  // A failed increment turns the iterator into the end iterator, so the loop stops and the check
  // after it reports the error.
  for (; it != fs::directory_iterator(); it.increment(code)) {
    std::optional<Release> copy = parse_release_copy_name(path_text(it->path().filename()));
    if (!copy) continue;
    copy->path = it->path();
    copies.push_back(std::move(*copy));
  }
  if (code) return os_error(code).with_context("cannot list " + path_text(folder));
  // Two copies with one sequence cannot be written; should someone make
  // them, the order between them is still fixed.
  std::sort(copies.begin(), copies.end(), [](const Release& a, const Release& b) {
    return a.sequence != b.sequence ? a.sequence < b.sequence : a.hash < b.hash;
  });
  return copies;
}

// Expects the copies oldest first and puts the current release last. If the newest copy has the
// same hash it is the same release and is replaced, not counted twice. An older copy with that
// hash, as after a return to an earlier release, keeps its own place.
std::vector<Release> release_order(std::vector<Release> copies,
                                   const std::optional<Release>& current) {
  if (!current) return copies;
  if (!copies.empty() && copies.back().hash == current->hash) copies.pop_back();
  copies.push_back(*current);
  return copies;
}

// Finds the number of the manifest now in place, or the highest number known when there is none; 0
// means nothing has been released.
Result<std::uint64_t> current_release_number(const fs::path& site, Platform platform) {
  Result<std::optional<std::uint64_t>> recorded = recorded_number(site, platform);
  if (!recorded) return std::move(recorded).error();
  Result<std::vector<Release>> copies = list_release_copies(site, platform);
  if (!copies) return std::move(copies).error();
  Result<std::optional<std::vector<std::uint8_t>>> current = current_manifest(site, platform);
  if (!current) return std::move(current).error();
  const std::uint64_t record = recorded->value_or(0);
  const std::uint64_t newest = copies->empty() ? 0 : copies->back().sequence;
  if (!current->has_value()) return std::max(record, newest);
  // The current manifest has already been copied, so the number in the copy's name is its number,
  // whatever the record says.
  if (!copies->empty() && copies->back().hash == chunk_id(**current)) return newest;
  // Not copied yet, so it is newer than every copy. With the newest copy at 4, a record of 5 gives
  // 5, and a lost record or an outdated 3 gives 5 as well. With neither copies nor a record it is
  // 1.
  return std::max(record, newest + 1);
}

Result<NextRelease> next_release(const fs::path& site, Platform platform,
                                 std::span<const std::uint8_t> next) {
  Result<std::uint64_t> current_number = current_release_number(site, platform);
  if (!current_number) return std::move(current_number).error();
  Result<std::optional<std::vector<std::uint8_t>>> current = current_manifest(site, platform);
  if (!current) return std::move(current).error();
  // Publishing the same bytes again is not a new release: the number stays and the flag is true.
  if (*current && *current_number > 0 &&
      std::equal((*current)->begin(), (*current)->end(), next.begin(), next.end())) {
    return NextRelease{*current_number, true};
  }
  // The first release of an empty site gets 0 + 1 = 1.
  return NextRelease{*current_number + 1, false};
}

Result<void> record_release_number(const fs::path& site, Platform platform, std::uint64_t number) {
  const fs::path folder = release_dir(site, platform);
  std::error_code code;
  fs::create_directories(folder, code);
  if (code) return os_error(code).with_context("cannot create " + path_text(folder));
  // recorded_number ignores a record without this line break.
  const std::string text = std::to_string(number) + "\n";
  const fs::path path = number_record(site, platform);
  return add_context(
      write_atomic(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
      [&] { return "cannot write " + path_text(path); });
}

Result<std::optional<fs::path>> keep_current_release(const fs::path& site, Platform platform,
                                                     std::span<const std::uint8_t> next) {
  Result<std::optional<std::vector<std::uint8_t>>> current = current_manifest(site, platform);
  if (!current) return std::move(current).error();
  if (!*current) return std::optional<fs::path>();
  const std::vector<std::uint8_t>& bytes = **current;
  // The new release equals the current one, so nothing is about to be replaced and no copy is
  // needed.
  if (std::equal(bytes.begin(), bytes.end(), next.begin(), next.end())) {
    return std::optional<fs::path>();
  }
  // Bytes that do not parse as a manifest are no release, so they get no place in the history.
  if (!parse_manifest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    return std::optional<fs::path>();
  }
  Result<std::vector<Release>> copies = list_release_copies(site, platform);
  if (!copies) return std::move(copies).error();
  const std::string hash = chunk_id(bytes);
  // Already kept, for example by an earlier run that stopped before the manifest was replaced.
  if (!copies->empty() && copies->back().hash == hash) return std::optional<fs::path>();
  // The current manifest is not the newest copy at this point, so the number is at least one above
  // that copy's.
  Result<std::uint64_t> number = current_release_number(site, platform);
  if (!number) return std::move(number).error();

  const fs::path folder = release_dir(site, platform);
  std::error_code code;
  fs::create_directories(folder, code);
  if (code) return os_error(code).with_context("cannot create " + path_text(folder));
  // The name carries the hash of these very bytes, which plan_deletions checks before it relies on
  // a copy.
  const fs::path copy = folder / release_copy_name(*number, hash);
  Result<void> written = add_context(
      write_atomic(copy, bytes, FileMode::Regular, DirectorySync::Now, IfExists::Fail),
      [&] { return "cannot write " + path_text(copy); });
  if (!written) return std::move(written).error();
  return std::optional<fs::path>(copy);
}

}  // namespace quellan::site
