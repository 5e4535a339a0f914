#include "site_verifier.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "patch/src/chunk/chunk_id.hpp"
#include "files/decompress.hpp"
#include "files/file_reader.hpp"
#include "files/thread_pool.hpp"
#include "patch/src/manifest.hpp"
#include "patch/src/manifest_check.hpp"
#include "patch/src/remote_layout.hpp"
#include "patch/src/signature/manifest_signature.hpp"
#include "patch/src/signature/utc_time.hpp"
#include "patch/src/path_text.hpp"
#include "site_manifests.hpp"
#include "site_paths.hpp"

namespace quellan::site {

namespace {

constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(100);

// The most a launcher reads of one response body, a chunk's payload included.
constexpr std::uint64_t PAYLOAD_LIMIT = RESPONSE_BODY_LIMIT;

// Whether nothing is at `path` (a link there counts as something unless
// `follow` looks through it), so that a file that cannot be read is told
// apart from a missing one.
bool is_missing(const std::filesystem::path& path, bool follow) {
  std::error_code code;
  const std::filesystem::file_status status =
      follow ? std::filesystem::status(path, code) : std::filesystem::symlink_status(path, code);
  return status.type() == std::filesystem::file_type::not_found;
}

// One file to check and how to name it in a problem line.
struct FileCheck {
  const FileEntry* entry = nullptr;
  std::string label;  // "linux-x86_64 game file bin/game"
  // What the manifest check found in its listing, in chunk order; such a
  // chunk is not read (its id may not even be a file name).
  std::vector<ManifestProblem> chunk_problems;
  std::optional<ManifestProblem> size_problem;  // its chunks do not add up to its size
};

struct FileVerdict {
  std::vector<std::string> chunk_problems;  // texts without the file
  std::vector<std::string> file_problems;   // complete lines
};

// Checks one stored chunk against its listing; on success its content has
// also gone into `file_hasher`. Returns the problem text, or nothing.
std::optional<std::string> check_chunk(const std::filesystem::path& site, const ChunkRef& chunk,
                                       ChunkHasher& file_hasher) {
  const std::string& id = chunk.hash;
  const std::filesystem::path path = chunk_file(site, id);
  // A chunk is at most MAX_CHUNK_SIZE bytes, so its payload can be held; one
  // larger than a launcher reads fails every update that needs it.
  const Result<std::vector<std::uint8_t>> payload = read_whole_file(path, PAYLOAD_LIMIT);
  if (!payload) {
    if (is_missing(path, true)) return "chunk " + id + " is missing";
    return "chunk " + id + ": cannot read " + path_text(path) + ": " + render_error(payload.error());
  }
  if (payload->size() > PAYLOAD_LIMIT) {
    return "chunk " + id + " is stored in more than the " + std::to_string(PAYLOAD_LIMIT) +
           " bytes a launcher reads";
  }
  const Result<std::vector<std::uint8_t>> decoded = decompress(*payload, chunk.size);
  if (!decoded) return "chunk " + id + " does not decode: " + render_error(decoded.error());
  if (decoded->size() > chunk.size) {
    return "chunk " + id + " decodes to more than the " + std::to_string(chunk.size) +
           " bytes listed";
  }
  if (decoded->size() < chunk.size) {
    return "chunk " + id + " decodes to " + std::to_string(decoded->size()) + " bytes, not the " +
           std::to_string(chunk.size) + " listed";
  }
  if (const std::string actual = chunk_id(*decoded); actual != id) {
    return "chunk " + id + " decodes to content whose id is " + actual;
  }
  file_hasher.update(*decoded);
  return std::nullopt;
}

FileVerdict check_file(const std::filesystem::path& site, const FileCheck& check) {
  const FileEntry& entry = *check.entry;
  FileVerdict verdict;
  ChunkHasher file_hasher;
  bool complete = true;  // every chunk's right content went into the hasher
  auto listed = check.chunk_problems.begin();
  for (std::size_t c = 0; c < entry.chunks.size(); ++c) {
    bool refused = false;
    for (; listed != check.chunk_problems.end() && listed->chunk == c; ++listed) {
      verdict.chunk_problems.push_back(render_problem(*listed));
      refused = true;
    }
    if (refused) {
      complete = false;
    } else if (std::optional<std::string> problem = check_chunk(site, entry.chunks[c], file_hasher)) {
      verdict.chunk_problems.push_back(std::move(*problem));
      complete = false;
    }
  }
  if (check.size_problem) {
    verdict.file_problems.push_back(check.label + ": " + render_problem(*check.size_problem));
  } else if (complete) {
    if (const std::string actual = file_hasher.finish(); actual != entry.hash) {
      verdict.file_problems.push_back(check.label + ": its chunks make the hash " + actual +
                                      ", the manifest says " + entry.hash);
    }
  }
  return verdict;
}

// A signature file holds some 400 bytes; a longer one is no signature.
constexpr std::uint64_t SIGNATURE_FILE_LIMIT = 64 * 1024;

// Whether the manifest's signature file makes it a release a launcher that
// trusts `trusted` takes at `now`: the problem, or nothing.
std::optional<std::string> check_signature(const std::filesystem::path& site,
                                           const SiteManifest& site_manifest,
                                           std::span<const PublicKey> trusted, std::int64_t now) {
  const std::string platform(platform_name(site_manifest.platform));
  if (!site_manifest.manifest && site_manifest.bytes.empty()) return std::nullopt;  // not read: reported
  const Result<std::filesystem::path> named =
      signature_file(site, site_manifest.platform, chunk_id(site_manifest.bytes));
  if (!named) return platform + ": " + render_error(named.error());
  const std::filesystem::path& path = *named;
  const Result<std::vector<std::uint8_t>> text = read_whole_file(path, SIGNATURE_FILE_LIMIT);
  if (!text) {
    if (is_missing(path, false)) {
      return platform + ": no signature file " + path_text(path);
    }
    return platform + ": cannot read " + path_text(path) + ": " + render_error(text.error());
  }
  if (text->size() > SIGNATURE_FILE_LIMIT) {
    return platform + ": " + path_text(path) + " is longer than " +
           std::to_string(SIGNATURE_FILE_LIMIT) + " bytes, no signature file";
  }
  const Result<SignedStatement> checked = check_manifest_signature(
      site_manifest.bytes, std::string_view(reinterpret_cast<const char*>(text->data()), text->size()),
      site_manifest.platform, trusted, now);
  if (!checked) return platform + ": checking the manifest signature: " + render_error(checked.error());
  return std::nullopt;
}

// Whether a signature file is named by the manifest's bytes (a manifest not
// read counts as signed: it is reported as a problem already).
bool has_signature_file(const std::filesystem::path& site, const SiteManifest& site_manifest) {
  if (!site_manifest.manifest && site_manifest.bytes.empty()) return true;
  const Result<std::filesystem::path> named =
      signature_file(site, site_manifest.platform, chunk_id(site_manifest.bytes));
  return !named || !is_missing(*named, false);
}

// Problems of a manifest as a whole, and the files it lists for checking.
void look_at_manifest(const SiteManifest& site_manifest, std::vector<std::string>& problems,
                      std::vector<FileCheck>& checks) {
  const std::string platform(platform_name(site_manifest.platform));
  if (!site_manifest.manifest) {
    problems.push_back(render_error(site_manifest.manifest.error()));
    return;
  }
  const Manifest& manifest = *site_manifest.manifest;
  const std::size_t launcher_check = checks.size();
  checks.push_back({&manifest.launcher, platform + " launcher " + manifest.launcher.path, {}, {}});
  for (const FileEntry& entry : manifest.game) {
    checks.push_back({&entry, platform + " game file " + entry.path, {}, {}});
  }
  // Problems with the program and the paths are the manifest's; those with
  // chunks and sizes go with their file, beside what reading its chunks finds.
  for (ManifestProblem& problem : check_manifest(manifest, site_manifest.platform)) {
    const bool of_chunks = problem.chunk || problem.kind == ManifestProblemKind::ChunkSumDiffers;
    if (!of_chunks) {
      problems.push_back(platform + ": " + render_problem(problem));
      continue;
    }
    FileCheck& check =
        checks[launcher_check + (problem.field == ManifestField::Game ? 1 + problem.entry : 0)];
    if (problem.chunk) {
      check.chunk_problems.push_back(std::move(problem));
    } else {
      check.size_problem = std::move(problem);
    }
  }
}

// Checks every file on all cores; one verdict per file, in file order.
std::vector<FileVerdict> check_files(const std::filesystem::path& site,
                                     const std::vector<FileCheck>& checks,
                                     const VerifyProgress& progress) {
  std::vector<FileVerdict> verdicts(checks.size());
  std::atomic<std::uint64_t> done{0};
  const auto check = [&](std::size_t i, unsigned) -> Result<void> {
    verdicts[i] = check_file(site, checks[i]);
    done.fetch_add(1);
    return {};
  };
  ShareOptions options;
  options.interval = PROGRESS_INTERVAL;
  if (progress) options.while_waiting = [&] { progress(done.load(), checks.size()); };
  // A check cannot fail, and a thread the system refuses only makes the
  // verify slower: the others (or this thread) check its files too.
  const unsigned threads = static_cast<unsigned>(
      std::min<std::size_t>(std::max(1U, std::thread::hardware_concurrency()), checks.size()));
  static_cast<void>(share_items(threads, checks.size(), check, options));
  return verdicts;
}

}  // namespace

VerifyReport verify_site(const std::filesystem::path& site, std::optional<Platform> only,
                         std::span<const PublicKey> trusted, const VerifyProgress& progress) {
  VerifyReport report;
  const std::vector<SiteManifest> manifests = read_site_manifests(site, only);
  if (manifests.empty()) {
    report.problems.push_back("no manifest in " + path_text(download_dir(site)));
    return report;
  }

  std::vector<FileCheck> checks;
  std::unordered_set<std::string> distinct;
  const std::int64_t now = utc_now();
  for (const SiteManifest& site_manifest : manifests) {
    report.platforms.push_back(site_manifest.platform);
    if (!has_signature_file(site, site_manifest)) report.unsigned_platforms.push_back(site_manifest.platform);
    if (!trusted.empty()) {
      if (std::optional<std::string> problem = check_signature(site, site_manifest, trusted, now)) {
        report.problems.push_back(std::move(*problem));
      }
    }
    look_at_manifest(site_manifest, report.problems, checks);
  }
  for (const FileCheck& check : checks) {
    report.bytes += check.entry->size;
    for (const ChunkRef& chunk : check.entry->chunks) distinct.insert(chunk.hash);
  }
  report.files = checks.size();
  report.distinct_chunks = distinct.size();

  const std::vector<FileVerdict> verdicts = check_files(site, checks, progress);
  std::unordered_set<std::string> reported;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    for (const std::string& problem : verdicts[i].chunk_problems) {
      if (reported.insert(problem).second) {
        report.problems.push_back(problem + " (named by " + checks[i].label + ")");
      }
    }
    for (const std::string& problem : verdicts[i].file_problems) report.problems.push_back(problem);
  }
  return report;
}

}  // namespace quellan::site
