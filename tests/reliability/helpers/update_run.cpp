// quellan-reliability-run: one update run (perform_update) into given
// directories, with the client's time-outs and an extra trusted root as
// options, for tests that run it as a child process under limits. Prints "ok"
// or the player's error line on standard output, and exits 0 either way.
//
// Usage: quellan-reliability-run --site URL --game DIR --staging DIR
//                                [--connect-ms N] [--stall-ms N] [--ca PEM_FILE]
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "files/open_file_limit.hpp"
#include "install/fetcher.hpp"
#include "install/update_run.hpp"
#include "test_site.hpp"

namespace {

bool parse_ms(std::string_view text, std::chrono::milliseconds& value) {
  long long ms = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
  value = std::chrono::milliseconds(ms);
  return ec == std::errc() && end == text.data() + text.size() && ms > 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quellan;
  raise_open_file_limit();  // as quellan-update does
  std::string site;
  InstallDirs dirs;
  HttpClientOptions options;
  bool usable = argc % 2 == 1;
  for (int i = 1; usable && i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--site") {
      site = value;
    } else if (name == "--game") {
      dirs.game = value;
    } else if (name == "--staging") {
      dirs.staging = value;
    } else if (name == "--connect-ms") {
      usable = parse_ms(value, options.connect_timeout);
    } else if (name == "--stall-ms") {
      usable = parse_ms(value, options.stall_timeout);
    } else if (name == "--ca") {
      const testing::Bytes pem = testing::read_file(value);
      options.extra_ca_pem.assign(pem.begin(), pem.end());
    } else {
      usable = false;
    }
  }
  if (!usable || site.empty() || dirs.game.empty() || dirs.staging.empty()) {
    std::fputs(
        "usage: quellan-reliability-run --site URL --game DIR --staging DIR "
        "[--connect-ms N] [--stall-ms N] [--ca PEM_FILE]\n",
        stderr);
    return 2;
  }
  dirs.data = dirs.game.parent_path();  // the tests keep both folders side by side
  const Fetcher fetcher(Site::from_text(site), options);
  auto game = perform_update(dirs, fetcher, [](std::uint64_t, std::uint64_t) {}, ReleaseTrust::none());
  // fwrite, not fputs: a message may hold a NUL taken from the manifest.
  const std::string line = game ? "ok" : render_error(game.error());
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}
