// Hostile or broken sites, each through a whole update run (perform_update
// with short client time-outs) in a child process under an address-space
// limit. For every site: the exact line the player sees, nothing written
// outside the install and staging directories, a bounded peak memory, and an
// end well before the deadline that would mean a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bad_certificates.hpp"
#include "hostile_payloads.hpp"
#include "install/install_dirs.hpp"
#include "isolated_run.hpp"
#include "patch/src/manifest_writer.hpp"
#include "patch/src/platform.hpp"
#include "raw_http_server.hpp"
#include "patch/src/remote_layout.hpp"
#include "seeded_bytes.hpp"
#include "temp_dir.hpp"
#include "test_http_server.hpp"
#include "test_site.hpp"
#include "tree_listing.hpp"

namespace quellan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::RawConnection;
using test::RawHttpServer;
using test::TestHttpServer;
using testing::Bytes;

// No case is about a slow connection: the time-out only has to be longer
// than a TLS handshake takes on a loaded machine under the sanitizers.
constexpr auto CONNECT_TIMEOUT = 10s;
constexpr auto STALL_TIMEOUT = 2s;
// For a TLS handshake that fails on its own: under ASan on a busy machine one
// took more than 2 s to get going.
constexpr auto HANDSHAKE_STALL_TIMEOUT = 30s;
// Far beyond every time-out a case can meet: reaching it means a hang.
constexpr auto HANG_DEADLINE = 40s;
// A run's address space: libraries, eight threads' stacks, and a few chunks
// and bodies in memory. A bomb held whole would need far more.
constexpr std::uint64_t ADDRESS_SPACE_LIMIT = 1536ull << 20;
// A run holds at most a few chunks and bodies of up to 10 MiB at once.
constexpr long PEAK_RSS_BOUND_KIB = 768 * 1024;
constexpr std::uint64_t GIB = 1ull << 30;

const std::string MANIFEST_PATH = "/download/" + manifest_location(CURRENT_PLATFORM);
std::string chunk_path(const std::string& id) { return "/download/" + chunk_location(id); }

std::string as_text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The content of "game.bin" below.
Bytes game_content() { return testing::seeded_bytes(100'000, 7); }

// A small site: "game.bin" and "data/readme.txt", one chunk each (both are
// shorter than the smallest chunk), with their payloads by chunk id.
struct SiteContent {
  Manifest manifest;
  std::map<std::string, Bytes> payloads;

  [[nodiscard]] const ChunkRef& game_chunk() const { return manifest.game.at(0).chunks.at(0); }
};

SiteContent small_site() {
  testing::SiteFiles files;
  files["game.bin"] = {game_content(), true};
  files["data/readme.txt"] = {testing::seeded_bytes(1'000, 8), false};
  SiteContent site;
  // The map orders "data/readme.txt" first; keep "game.bin" first for game_chunk().
  const Manifest made = testing::make_manifest(files, "game.bin");
  site.manifest = made;
  site.manifest.game = {made.game[1], made.game[0]};
  for (const auto& [path, file] : files) {
    site.payloads[FileEntry::from_bytes(path, file.content, file.executable).chunks.at(0).hash] =
        testing::zstd_frame(file.content);
  }
  return site;
}

void serve(TestHttpServer& server, const SiteContent& site) {
  server.put(MANIFEST_PATH, write_manifest(site.manifest));
  for (const auto& [id, payload] : site.payloads) server.put(chunk_path(id), as_text(payload));
}

// Answers `path` with an endless gzip stream of zeros, sent as Content-Encoding gzip.
void answer_gzip_bomb(TestHttpServer& server, const std::string& path) {
  server.answer(path, [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Encoding", "gzip");
    auto zeros = std::make_shared<testing::GzipZeros>();
    auto sent = std::make_shared<std::uint64_t>(0);
    response.set_chunked_content_provider(
        "application/octet-stream", [zeros, sent](std::size_t, httplib::DataSink& sink) {
          if (*sent > 64 * GIB) return false;  // a client that never stops: give up some day
          const std::string piece = zeros->next();
          *sent += piece.size();
          return sink.write(piece.data(), piece.size());
        });
  });
}

// The certificates are made once: openssl takes a moment.
testing::BadCertificates& bad_certificates() {
  static testing::BadCertificates certificates;
  return certificates;
}

// Servers a case may use; each is made on first use and stopped with the case.
class Servers {
 public:
  TestHttpServer& http() {
    if (!http_) http_ = std::make_unique<TestHttpServer>();
    return *http_;
  }
  RawHttpServer& raw(RawHttpServer::Script script) {
    raw_ = std::make_unique<RawHttpServer>(std::move(script));
    return *raw_;
  }
  TestHttpServer& tls(const fs::path& certificate, const fs::path& key) {
    tls_ = std::make_unique<TestHttpServer>(certificate, key);
    return *tls_;
  }
  // Chunk requests the HTTP server has seen.
  [[nodiscard]] std::size_t chunk_requests() const {
    std::size_t count = 0;
    if (http_) {
      for (const auto& request : http_->requests()) {
        count += request.path.starts_with("/download/chunks/");
      }
    }
    return count;
  }

 private:
  std::unique_ptr<TestHttpServer> http_;
  std::unique_ptr<RawHttpServer> raw_;
  std::unique_ptr<TestHttpServer> tls_;
};

// What a case sets up and expects.
struct Arranged {
  std::string site_url;
  // The line the player sees; empty when the run must succeed.
  std::string error;
  // On success: files that must then be below the game directory.
  std::vector<std::string> installed = {};
  // The run must fail before it asks for any chunk.
  bool no_chunk_requests = false;
  // A root certificate (PEM) the client trusts besides the compiled-in ones.
  std::string extra_root = {};
  // The stall time-out of the run. Short by default, so that the cases about
  // stalls end soon; cases about anything else take a long one, so that a
  // handshake slowed down by a loaded machine is not taken for a stall.
  std::chrono::seconds stall = STALL_TIMEOUT;
};

struct HostileCase {
  const char* name;
  // Gets the servers and the case's temporary root.
  std::function<Arranged(Servers&, const fs::path&)> arrange;
};

std::string manifest_url(const std::string& site) { return site + MANIFEST_PATH; }

// A small site whose one game entry has `path` instead of its own.
Arranged site_with_game_path(Servers& s, const std::string& path, const std::string& error) {
  SiteContent site = small_site();
  site.manifest.game[0].path = path;
  site.manifest.executable = path;
  serve(s.http(), site);
  return {s.http().url(), error};
}

// Refused by the path rule, before any chunk is fetched.
// `shown` is the path as the message shows it, when that differs.
Arranged path_refused(Servers& s, const std::string& path, const std::string& shown = "") {
  Arranged arranged = site_with_game_path(
      s, path, "manifest path " + (shown.empty() ? path : shown) + " leaves the install directory");
  arranged.no_chunk_requests = true;
  return arranged;
}

// Refused as naming a folder, before any chunk is fetched.
Arranged path_names_a_folder(Servers& s, const std::string& path) {
  Arranged arranged =
      site_with_game_path(s, path, "manifest path " + path + " names a folder, not a file");
  arranged.no_chunk_requests = true;
  return arranged;
}

// A small site whose game chunk id is replaced by `id` in the manifest.
Arranged chunk_id_refused(Servers& s, const std::string& id) {
  SiteContent site = small_site();
  site.manifest.game[0].chunks[0].hash = id;
  serve(s.http(), site);
  return {s.http().url(), "manifest names an invalid chunk id " + id + " in game.bin", {}, true};
}

// A small site whose game chunk is served as `payload`.
Arranged game_chunk_served_as(Servers& s, const Bytes& payload, const std::string& error) {
  SiteContent site = small_site();
  site.payloads[site.game_chunk().hash] = payload;
  serve(s.http(), site);
  if (!error.empty()) return {s.http().url(), error};
  return {s.http().url(), "", {"game.bin", "data/readme.txt"}};
}

std::string corrupted(const ChunkRef& chunk) {
  return "chunk " + chunk.hash + " arrived corrupted";
}

Bytes concatenated(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const HostileCase HOSTILE_CASES[] = {
    // ---- the manifest document
    {"ManifestOverTheSizeLimit",
     [](Servers& s, const fs::path&) {
       s.http().put(MANIFEST_PATH, "{" + std::string(10'485'760, ' '));
       return Arranged{s.http().url(), "the response body is larger than request limit: 10485760"};
     }},
    {"ManifestAsGzipBomb",
     [](Servers& s, const fs::path&) {
       answer_gzip_bomb(s.http(), MANIFEST_PATH);
       return Arranged{s.http().url(), "the response body is larger than request limit: 10485760"};
     }},

    // ---- manifest paths (the "/"-only rules of this platform)
    {"PathClimbsOut", [](Servers& s, const fs::path&) { return path_refused(s, "../x"); }},
    {"PathClimbsOutFromInside",
     [](Servers& s, const fs::path&) { return path_refused(s, "a/../../x"); }},
    {"PathEndsInParent", [](Servers& s, const fs::path&) { return path_refused(s, "a/.."); }},
    {"PathIsAbsolute",
     [](Servers& s, const fs::path& root) {
       return path_refused(s, (root / "outside.bin").string());
     }},
    {"PathStartsWithDot", [](Servers& s, const fs::path&) { return path_refused(s, "./x"); }},
    {"PathIsDot", [](Servers& s, const fs::path&) { return path_refused(s, "."); }},
    {"DrivePrefixIsAPlainNameHere",
     [](Servers& s, const fs::path&) {
       Arranged arranged = site_with_game_path(s, "C:/x", "");
       arranged.installed = {"C:/x"};
       return arranged;
     }},
    {"UncPrefixIsAPlainNameHere",
     [](Servers& s, const fs::path&) {
       Arranged arranged = site_with_game_path(s, "\\\\server\\share\\x", "");
       arranged.installed = {"\\\\server\\share\\x"};
       return arranged;
     }},

    // A NUL would cut the name short at the system call: "..\0" would be "..".
    // The message shows the NUL as "\0": it can neither cut the line nor
    // reach a terminal raw.
    {"PathWithNulBeforeDots",
     [](Servers& s, const fs::path&) { return path_refused(s, std::string("..\0", 3), "..\\0"); }},
    {"PathWithNulInside",
     [](Servers& s, const fs::path&) { return path_refused(s, std::string("x\0y", 3), "x\\0y"); }},
    {"PathWithTerminalEscapes",
     [](Servers& s, const fs::path&) {
       return path_refused(s, std::string("\x1b]0;owned\x07\x1b[2J\0", 15), "\\u{1b}]0;owned\\u{7}\\u{1b}[2J\\0");
     }},
    // The empty path names the game directory itself, and "a/" a directory:
    // no file can be put there, so the manifest is refused before any chunk.
    {"PathEmpty",
     [](Servers& s, const fs::path&) { return path_names_a_folder(s, ""); }},
    {"PathEndsInSeparator",
     [](Servers& s, const fs::path&) { return path_names_a_folder(s, "a/"); }},
    {"PathEndsInDot",
     [](Servers& s, const fs::path&) { return path_names_a_folder(s, "g/."); }},

    // ---- chunk ids that must never become file names
    {"ChunkIdWithSeparators",
     [](Servers& s, const fs::path&) {
       return chunk_id_refused(s, std::string(30, 'a') + "/../" + std::string(30, 'b'));
     }},
    {"ChunkIdOfDots",
     [](Servers& s, const fs::path&) { return chunk_id_refused(s, ".." + std::string(62, 'a')); }},
    {"ChunkIdInUpperCase",
     [](Servers& s, const fs::path&) {
       std::string id = small_site().game_chunk().hash;
       for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
       return chunk_id_refused(s, id);
     }},
    {"ChunkIdTooShort",
     [](Servers& s, const fs::path&) {
       return chunk_id_refused(s, small_site().game_chunk().hash.substr(1));
     }},
    {"ChunkIdTooLong",
     [](Servers& s, const fs::path&) {
       return chunk_id_refused(s, small_site().game_chunk().hash + "0");
     }},

    // ---- chunk payloads
    {"ZstdBomb",
     [](Servers& s, const fs::path&) {
       return game_chunk_served_as(s, testing::zstd_zero_bomb(GIB),
                                   corrupted(small_site().game_chunk()));
     }},
    {"ZstdBombForAChunkDeclaredHuge",
     [](Servers& s, const fs::path&) {
       // The manifest claims 8 GiB for the chunk, so its size is no limit.
       SiteContent site = small_site();
       ChunkRef& chunk = site.manifest.game[0].chunks[0];
       chunk.size = 8 * GIB;
       site.manifest.game[0].size = 8 * GIB;
       site.payloads[chunk.hash] = testing::zstd_zero_bomb(2 * GIB);
       serve(s.http(), site);
       return Arranged{s.http().url(), corrupted(chunk)};
     }},
    {"TruncatedPayload",
     [](Servers& s, const fs::path&) {
       Bytes payload = testing::zstd_frame(game_content());
       payload.resize(payload.size() / 2);
       return game_chunk_served_as(s, payload, "incomplete frame");
     }},
    {"EmptyPayload",
     [](Servers& s, const fs::path&) { return game_chunk_served_as(s, {}, "incomplete frame"); }},
    {"PayloadNotZstd",
     [](Servers& s, const fs::path&) {
       return game_chunk_served_as(s, game_content(), "Unknown frame descriptor");
     }},
    {"GarbageAfterTheFrame",
     [](Servers& s, const fs::path&) {
       const Bytes payload =
           concatenated(testing::zstd_frame(game_content()), testing::to_bytes("junk"));
       return game_chunk_served_as(s, payload, "Unknown frame descriptor");
     }},
    {"PayloadInTwoFrames",
     [](Servers& s, const fs::path&) {
       const Bytes content = game_content();
       const Bytes first(content.begin(), content.begin() + 40'000);
       const Bytes rest(content.begin() + 40'000, content.end());
       return game_chunk_served_as(
           s, concatenated(testing::zstd_frame(first), testing::zstd_frame(rest)), "");
     }},
    {"PayloadWithSkippableFrames",
     [](Servers& s, const fs::path&) {
       const Bytes skipped = testing::zstd_skippable_frame(testing::seeded_bytes(500, 9));
       const Bytes payload =
           concatenated(concatenated(skipped, testing::zstd_frame(game_content())), skipped);
       return game_chunk_served_as(s, payload, "");
     }},
    {"ChunkAsGzipBomb",
     [](Servers& s, const fs::path&) {
       const SiteContent site = small_site();
       serve(s.http(), site);
       answer_gzip_bomb(s.http(), chunk_path(site.game_chunk().hash));
       return Arranged{s.http().url(), "the response body is larger than request limit: 10485760"};
     }},

    // ---- redirects
    {"RedirectLoop",
     [](Servers& s, const fs::path&) {
       s.http().answer_redirect(MANIFEST_PATH, s.http().url(MANIFEST_PATH));
       return Arranged{s.http().url(),
                       "fetching " + manifest_url(s.http().url()) + ": too many redirects"};
     }},
    {"RedirectToAFileUrl",
     [](Servers& s, const fs::path&) {
       s.http().answer_redirect(MANIFEST_PATH, "file:///etc/passwd");
       return Arranged{s.http().url(),
                       "fetching " + manifest_url(s.http().url()) + ": redirect failed"};
     }},
    {"ChunkRedirectToAFileHoldingItsPayload",
     [](Servers& s, const fs::path& root) {
       const SiteContent site = small_site();
       serve(s.http(), site);
       const fs::path payload = root / "payload.zst";
       testing::write_file(payload, site.payloads.at(site.game_chunk().hash));
       s.http().answer_redirect(chunk_path(site.game_chunk().hash), "file://" + payload.string());
       return Arranged{
           s.http().url(),
           "fetching " + s.http().url(chunk_path(site.game_chunk().hash)) + ": redirect failed"};
     }},
    {"RedirectToFtp",
     [](Servers& s, const fs::path&) {
       s.http().answer_redirect(MANIFEST_PATH,
                                "ftp://127.0.0.1:" + std::to_string(s.http().port()) + "/m");
       return Arranged{s.http().url(),
                       "fetching " + manifest_url(s.http().url()) + ": redirect failed"};
     }},
    {"RedirectToGopher",
     [](Servers& s, const fs::path&) {
       s.http().answer_redirect(MANIFEST_PATH,
                                "gopher://127.0.0.1:" + std::to_string(s.http().port()) + "/m");
       return Arranged{s.http().url(),
                       "fetching " + manifest_url(s.http().url()) + ": redirect failed"};
     }},

    // ---- servers that take forever
    {"ResponseHeadNeverEnds",
     [](Servers& s, const fs::path&) {
       auto& raw = s.raw([](RawConnection& connection) {
         connection.read_request_head();
         // 17 bytes, then 64-byte lines: the 1024th takes the head to 17 + 65536 bytes.
         if (!connection.send("HTTP/1.1 200 OK\r\n")) return;
         const std::string line = "X-Endless: " + std::string(51, 'e') + "\r\n";
         while (connection.send(line)) {
         }
       });
       return Arranged{raw.url(), "fetching " + manifest_url(raw.url()) +
                                      ": response header is too big: 65553 > 65536"};
     }},
    {"ResponseHeadStops",
     [](Servers& s, const fs::path&) {
       auto& raw = s.raw([](RawConnection& connection) {
         connection.read_request_head();
         if (connection.send("HTTP/1.1 200 OK\r\nContent-Le")) connection.hold(10min);
       });
       return Arranged{raw.url(), "fetching " + manifest_url(raw.url()) +
                                      ": timeout: nothing received for 2 s"};
     }},
    {"ResponseHeadTricklesALineASecond",
     [](Servers& s, const fs::path&) {
       auto& raw = s.raw([](RawConnection& connection) {
         connection.read_request_head();
         // Whole lines, so every one reaches the client: the head limit
         // would take hours.
         if (!connection.send("HTTP/1.1 200 OK\r\n")) return;
         while (connection.hold(1s) && connection.send("A: b\r\n")) {
         }
       });
       return Arranged{raw.url(), "fetching " + manifest_url(raw.url()) +
                                      ": timeout: fewer than 128 bytes received in 2 s"};
     }},
    {"ChunkBodyTricklesAByteASecond",
     [](Servers& s, const fs::path&) {
       const SiteContent site = small_site();
       serve(s.http(), site);
       s.http().answer_trickle(chunk_path(site.game_chunk().hash),
                               as_text(site.payloads.at(site.game_chunk().hash)), 1, 1s);
       return Arranged{s.http().url(), "body data reading stalled"};
     }},

    // ---- certificates
    {"HttpsWithSelfSignedCertificate",
     [](Servers& s, const fs::path&) {
       EXPECT_TRUE(bad_certificates().ok()) << bad_certificates().error();
       auto& tls = s.tls(bad_certificates().self_signed(), bad_certificates().self_signed_key());
       Arranged arranged{tls.url(), "fetching " + manifest_url(tls.url()) +
                                        ": SSL certificate problem: self-signed certificate"};
       arranged.stall = HANDSHAKE_STALL_TIMEOUT;
       return arranged;
     }},
    {"HttpsWithExpiredCertificate",
     [](Servers& s, const fs::path&) {
       EXPECT_TRUE(bad_certificates().ok()) << bad_certificates().error();
       auto& tls = s.tls(bad_certificates().expired(), bad_certificates().expired_key());
       Arranged arranged{tls.url(), "fetching " + manifest_url(tls.url()) +
                                        ": SSL certificate problem: certificate has expired"};
       // Its authority is trusted: the expiry alone must make it fail.
       arranged.extra_root = bad_certificates().ca_pem();
       arranged.stall = HANDSHAKE_STALL_TIMEOUT;
       return arranged;
     }},
};

void PrintTo(const HostileCase& row, std::ostream* out) { *out << row.name; }

class HostileSite : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileSite, FailsCleanlyWithinBounds) {
  Servers servers;
  testing::TempDir root;
  const Arranged arranged = GetParam().arrange(servers, root.path());

  // The data directory exists; the run may make its game and staging
  // directories, and its lock file beside them.
  const InstallDirs dirs{root / "data/game", root / "data/staging", std::nullopt, root / "data"};
  fs::create_directories(root / "data");
  std::vector<std::string> args = {"--site",       arranged.site_url,
                                   "--game",       dirs.game.string(),
                                   "--staging",    dirs.staging.string(),
                                   "--connect-ms", std::to_string(CONNECT_TIMEOUT.count() * 1000),
                                   "--stall-ms",   std::to_string(arranged.stall.count() * 1000)};
  if (!arranged.extra_root.empty()) {
    testing::write_file(root / "ca.pem", testing::to_bytes(arranged.extra_root));
    args.insert(args.end(), {"--ca", (root / "ca.pem").string()});
  }
  const testing::TreeListing before = testing::list_tree(root.path());
  const testing::IsolatedOutcome outcome =
      testing::run_isolated(QUELLAN_RELIABILITY_RUN, args, HANG_DEADLINE, ADDRESS_SPACE_LIMIT);

  ASSERT_TRUE(!outcome.timed_out && outcome.signal == 0) << "the run " << outcome.how_it_ended();
  EXPECT_EQ(outcome.output, arranged.error.empty() ? "ok" : arranged.error);
  EXPECT_LT(outcome.peak_rss_kib, PEAK_RSS_BOUND_KIB);
  RecordProperty("peak_rss_kib", std::to_string(outcome.peak_rss_kib));
  for (const std::string& file : arranged.installed) {
    EXPECT_TRUE(fs::is_regular_file(dirs.game / file)) << file << " was not installed";
  }
  if (arranged.no_chunk_requests) {
    EXPECT_EQ(servers.chunk_requests(), 0u);
  }
  const auto changed = testing::changed_outside(before, testing::list_tree(root.path()),
                                                {"data/game", "data/staging", "data/update.lock"});
  EXPECT_TRUE(changed.empty()) << "written outside the install and staging directories: "
                               << ::testing::PrintToString(changed);
}

INSTANTIATE_TEST_SUITE_P(Reliability, HostileSite, ::testing::ValuesIn(HOSTILE_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quellan
