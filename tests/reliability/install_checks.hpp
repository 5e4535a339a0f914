// Checks on an install directory after a run that failed or was cut short,
// and a site serving releases of the synthetic game.
#pragma once

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "install/install_dirs.hpp"
#include "temp_dir.hpp"
#include "test_http_server.hpp"
#include "test_site.hpp"

namespace quellan::testing {

// Problems (empty: none) with `game` holding, for every path of `before` or
// `after`, either content in full. A path listed in both must be there.
[[nodiscard]] std::vector<std::string> not_old_or_new(const std::filesystem::path& game,
                                                      const SiteFiles& before,
                                                      const SiteFiles& after);

// Problems with `game` holding exactly `files` and nothing else.
[[nodiscard]] std::vector<std::string> not_exactly(const std::filesystem::path& game,
                                                   const SiteFiles& files);

// The ids of the chunks of `files` (as published with `executable`) that lie
// intact at one of their places in their file's ".part" below `game`: what a
// run that was cut short had written.
[[nodiscard]] std::set<std::string> chunks_in_parts(const std::filesystem::path& game, const SiteFiles& files,
                                                    const std::string& executable);

// A site on 127.0.0.1 serving releases of the synthetic game, with a data
// directory for the installs that use it.
class SyntheticSite {
 public:
  explicit SyntheticSite(std::uint64_t seed);

  // Publishes release `release` (chunks of earlier releases stay) and returns its files.
  SiteFiles publish(int release);

  [[nodiscard]] std::string url() const { return server_.url(); }
  // The data directory (XDG_DATA_HOME/quellan for the tool) and this site's
  // directories below it.
  [[nodiscard]] std::filesystem::path xdg_data_home() const { return root_ / "xdg"; }
  [[nodiscard]] InstallDirs dirs() const;
  [[nodiscard]] const std::filesystem::path& root() const { return root_.path(); }

  // How many requests the server has answered so far, and the chunk ids
  // requested since such a count.
  [[nodiscard]] std::size_t request_count() const { return server_.requests().size(); }
  [[nodiscard]] std::vector<std::string> chunks_requested_since(std::size_t count) const;

  test::TestHttpServer& server() { return server_; }

 private:
  std::uint64_t seed_;
  TempDir root_;
  test::TestHttpServer server_;
};

}  // namespace quellan::testing
