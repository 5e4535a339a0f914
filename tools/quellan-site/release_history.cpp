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
#include "site_paths.hpp"
#include "patch/src/path_text.hpp"

namespace quellan::site {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t SEQUENCE_DIGITS = 8;
constexpr std::string_view COPY_SUFFIX = ".json";

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string release_copy_name(std::uint64_t sequence, std::string_view hash) {
  std::string digits = std::to_string(sequence);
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
  if (!all_digits(digits) || !is_chunk_id(hash)) return std::nullopt;
  std::uint64_t sequence = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), sequence);
  if (error != std::errc() || end != digits.data() + digits.size() || sequence == 0) {
    return std::nullopt;
  }
  return Release{sequence, std::string(hash), {}};
}

Result<std::vector<Release>> list_release_copies(const fs::path& site, Platform platform) {
  const fs::path folder = release_dir(site, platform);
  std::vector<Release> copies;
  std::error_code code;
  if (!fs::exists(folder, code) && !code) return copies;
  fs::directory_iterator it(folder, code);
  if (code) return os_error(code).with_context("cannot list " + path_text(folder));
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

std::vector<Release> release_order(std::vector<Release> copies,
                                   const std::optional<Release>& current) {
  if (!current) return copies;
  if (!copies.empty() && copies.back().hash == current->hash) copies.pop_back();
  copies.push_back(*current);
  return copies;
}

Result<std::optional<fs::path>> keep_current_release(const fs::path& site, Platform platform,
                                                     std::span<const std::uint8_t> next) {
  const fs::path current = manifest_file(site, platform);
  std::error_code code;
  if (!fs::exists(current, code) && !code) return std::optional<fs::path>();
  Result<std::vector<std::uint8_t>> bytes = read_whole_file(current, UINT64_MAX);
  if (!bytes) return std::move(bytes).error().with_context("cannot read " + path_text(current));
  if (std::equal(bytes->begin(), bytes->end(), next.begin(), next.end())) {
    return std::optional<fs::path>();
  }
  if (!parse_manifest(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
    return std::optional<fs::path>();
  }
  Result<std::vector<Release>> copies = list_release_copies(site, platform);
  if (!copies) return std::move(copies).error();
  const std::string hash = chunk_id(*bytes);
  if (!copies->empty() && copies->back().hash == hash) return std::optional<fs::path>();
  std::uint64_t highest = 0;
  for (const Release& copy : *copies) highest = std::max(highest, copy.sequence);

  const fs::path folder = release_dir(site, platform);
  fs::create_directories(folder, code);
  if (code) return os_error(code).with_context("cannot create " + path_text(folder));
  const fs::path copy = folder / release_copy_name(highest + 1, hash);
  Result<void> written = add_context(
      write_atomic(copy, *bytes, FileMode::Regular, DirectorySync::Now, IfExists::Fail),
      [&] { return "cannot write " + path_text(copy); });
  if (!written) return std::move(written).error();
  return std::optional<fs::path>(copy);
}

}  // namespace quellan::site
