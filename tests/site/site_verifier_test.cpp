// verify_site over a site of many files checked on several threads: each
// problem line in file order, a shared chunk's problem once, at its first
// file, and progress reported on the calling thread only; with trusted keys,
// each manifest's signature as check_manifest_signature judges it.
#include "site_verifier.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/signature/manifest_signature.hpp"
#include "patch/src/signature/utc_time.hpp"
#include "scratch_dir.hpp"
#include "seeded_bytes.hpp"
#include "site_paths.hpp"
#include "test_site.hpp"

namespace quellan::site {
namespace {

constexpr std::size_t FILES = 40;
// Files whose content is that of an earlier file, so both name one chunk.
const std::map<std::size_t, std::size_t> SAME_AS = {{20, 10}, {33, 10}};

std::string game_path(std::size_t file) {
  char name[32];
  std::snprintf(name, sizeof name, "data/file-%02zu.bin", file);
  return name;
}

// FILES game files, each one chunk (below the smallest cut) of its own bytes
// except those of SAME_AS, and a launcher.
testing::SiteFiles game_files() {
  testing::SiteFiles files;
  for (std::size_t file = 0; file < FILES; ++file) {
    const auto same = SAME_AS.find(file);
    const std::size_t seed = same == SAME_AS.end() ? file : same->second;
    files[game_path(file)] = {testing::seeded_bytes(1'000 + 3'000 * seed, seed), file == 0};
  }
  return files;
}

enum class Damage { Removed, OtherContent };

// The chunk of every file removed (those of SAME_AS go with their first file).
std::map<std::size_t, Damage> every_chunk_removed() {
  std::map<std::size_t, Damage> damaged;
  for (std::size_t file = 0; file < FILES; ++file) {
    if (!SAME_AS.contains(file)) damaged[file] = Damage::Removed;
  }
  return damaged;
}

TEST(VerifySite, ReportsEachProblemInFileOrder) {
  struct Row {
    const char* name;
    std::map<std::size_t, Damage> damaged;  // by the first file that names the chunk
  };
  const Row rows[] = {
      {"nothing damaged", {}},
      {"the first file", {{0, Damage::Removed}}},
      {"the last file", {{FILES - 1, Damage::OtherContent}}},
      {"files far apart",
       {{3, Damage::Removed}, {17, Damage::OtherContent}, {29, Damage::Removed}}},
      {"neighbours", {{5, Damage::OtherContent}, {6, Damage::Removed}, {7, Damage::OtherContent}}},
      {"a chunk three files name", {{10, Damage::Removed}, {12, Damage::Removed}}},
      {"every file", every_chunk_removed()},
  };
  const std::string platform(platform_name(CURRENT_PLATFORM));
  // Published once (every file flushed to disk is slow), then copied per row.
  testing::ScratchDir good;
  const Manifest manifest = testing::publish(
      good.path(), game_files(), game_path(0), "1",
      testing::SiteLauncher{"quellan-launcher", testing::seeded_bytes(5'000, 99)});
  ASSERT_EQ(manifest.game.size(), FILES);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::ScratchDir site;
    // Entry by entry: MinGW's copy of a folder onto an existing one fails.
    for (const auto& entry : std::filesystem::directory_iterator(good.path())) {
      std::filesystem::copy(entry.path(), site.path() / entry.path().filename(),
                            std::filesystem::copy_options::recursive);
    }

    std::vector<std::string> expected;
    for (const auto& [file, damage] : row.damaged) {
      const FileEntry& entry = manifest.game[file];
      ASSERT_EQ(entry.path, game_path(file));
      ASSERT_EQ(entry.chunks.size(), 1u);
      const std::string& id = entry.chunks[0].hash;
      const std::filesystem::path stored = chunk_file(site.path(), id);
      const std::string named_by = " (named by " + platform + " game file " + entry.path + ")";
      if (damage == Damage::Removed) {
        std::filesystem::remove(stored);
        expected.push_back("chunk " + id + " is missing" + named_by);
      } else {
        const testing::Bytes other = testing::seeded_bytes(entry.size, 1'000 + file);
        testing::write_file(stored, testing::zstd_frame(other));
        expected.push_back("chunk " + id + " decodes to content whose id is " + chunk_id(other) +
                           named_by);
      }
    }

    std::vector<std::uint64_t> progress_done;
    std::set<std::thread::id> progress_threads;
    std::set<std::uint64_t> progress_totals;
    const VerifyReport report = verify_site(site.path(), std::nullopt, {},
                                            [&](std::uint64_t done, std::uint64_t total) {
      progress_done.push_back(done);
      progress_threads.insert(std::this_thread::get_id());
      progress_totals.insert(total);
    });

    EXPECT_EQ(report.problems, expected);
    EXPECT_EQ(report.platforms, std::vector<Platform>{CURRENT_PLATFORM});
    EXPECT_EQ(report.files, FILES + 1);  // the launcher too
    std::uint64_t bytes = manifest.launcher.size;
    for (const FileEntry& entry : manifest.game) bytes += entry.size;
    EXPECT_EQ(report.bytes, bytes);
    EXPECT_EQ(report.distinct_chunks, FILES + 1 - SAME_AS.size());
    // Progress, whenever the checks last long enough for any, comes to the
    // calling thread and never goes back.
    for (const std::thread::id id : progress_threads) EXPECT_EQ(id, std::this_thread::get_id());
    for (const std::uint64_t total : progress_totals) EXPECT_EQ(total, FILES + 1);
    for (std::size_t i = 1; i < progress_done.size(); ++i) {
      EXPECT_LE(progress_done[i - 1], progress_done[i]);
    }
    for (const std::uint64_t done : progress_done) EXPECT_LE(done, FILES + 1);
  }
}

PrivateKey new_key() {
  Result<PrivateKey> key = PrivateKey::generate();
  EXPECT_TRUE(key.ok());
  return std::move(key).value();
}

PublicKey public_of(const PrivateKey& key) {
  Result<PublicKey> public_key = key.public_key();
  EXPECT_TRUE(public_key.ok());
  return *public_key;
}

TEST(VerifySite, ReportsASignatureThatTrustedKeysDoNotMakeARelease) {
  const PrivateKey key = new_key();
  const PrivateKey other_key = new_key();
  const std::vector<PublicKey> trusted = {public_of(key)};
  const std::string platform(platform_name(CURRENT_PLATFORM));
  const Platform other_platform =
      CURRENT_PLATFORM == Platform::LinuxX86_64 ? Platform::MacOs : Platform::LinuxX86_64;
  const std::int64_t day = 86'400;
  const std::int64_t expired_at = utc_now() - day;

  struct Row {
    const char* name;
    const PrivateKey* signer;  // none: no signature file
    Platform signed_for;
    std::int64_t signed_at;
    std::optional<std::int64_t> expires_at;
    std::vector<PublicKey> trusted;
    std::string problem;  // after "{platform}: "; empty for none
    // The signature was made for other bytes and stands under this
    // manifest's name all the same.
    bool of_other_bytes = false;
  };
  const std::string checking = "checking the manifest signature: ";
  const Row rows[] = {
      {"signed by the trusted key", &key, CURRENT_PLATFORM, utc_now(), std::nullopt, trusted, ""},
      {"signed, not yet expired", &key, CURRENT_PLATFORM, utc_now(), utc_now() + day, trusted, ""},
      {"no signature file", nullptr, CURRENT_PLATFORM, 0, std::nullopt, trusted,
       "no signature file {sig}"},
      {"no signature file, no key asked for", nullptr, CURRENT_PLATFORM, 0, std::nullopt, {}, ""},
      {"signed by another key", &other_key, CURRENT_PLATFORM, utc_now(), std::nullopt, trusted,
       checking + "signed by " + public_key_text(public_of(other_key)) +
           ", which is not a trusted release key"},
      {"expired", &key, CURRENT_PLATFORM, expired_at - day, expired_at, trusted,
       checking + "the signature expired at " + format_utc(expired_at)},
      {"signed for another platform", &key, other_platform, utc_now(), std::nullopt, trusted,
       checking + "signed for " + std::string(platform_name(other_platform)) + ", not for " +
           platform},
      {"another manifest's signature under this one's name", &key, CURRENT_PLATFORM, utc_now(),
       std::nullopt, trusted, checking + "the manifest differs from the one signed", true},
  };
  testing::ScratchDir site;
  testing::publish(site.path(), game_files(), game_path(0), "1",
                   testing::SiteLauncher{"quellan-launcher", testing::seeded_bytes(5'000, 99)});
  const testing::Bytes manifest = testing::read_file(manifest_file(site.path(), CURRENT_PLATFORM));
  // Named by the manifest's hash, in the platform's signature folder.
  const std::filesystem::path signature =
      signature_file(site.path(), CURRENT_PLATFORM, chunk_id(manifest)).value();
  EXPECT_EQ(signature, site.path() / "download" / platform / "signatures" / (chunk_id(manifest) + ".sig"));
  testing::Bytes other_bytes = manifest;
  other_bytes.push_back('\n');
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(signature);
    if (row.signer != nullptr) {
      const Result<std::string> text = sign_manifest(*row.signer, row.of_other_bytes ? other_bytes : manifest,
                                                     row.signed_for, {1, row.signed_at, row.signed_at, row.expires_at});
      ASSERT_TRUE(text.ok());
      testing::write_file(signature, testing::to_bytes(*text));
    }
    const VerifyReport report = verify_site(site.path(), std::nullopt, row.trusted, {});
    std::vector<std::string> expected;
    if (!row.problem.empty()) {
      std::string problem = platform + ": " + row.problem;
      if (const auto at = problem.find("{sig}"); at != std::string::npos) {
        problem.replace(at, 5, signature.string());
      }
      expected.push_back(problem);
    }
    EXPECT_EQ(report.problems, expected);
  }
}

}  // namespace
}  // namespace quellan::site
