// A GoogleTest fixture for whole update runs: a served site, a private data
// directory with the install locations of a site other than the default one,
// and a progress log of the latest run.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "install/fetcher.hpp"
#include "install/install_dirs.hpp"
#include "install/update_run.hpp"
#include "progress_log.hpp"
#include "served_site.hpp"
#include "temp_dir.hpp"

namespace quellan::testing {

class UpdateRunTest : public ::testing::Test {
 protected:
  // One update run; the progress log then holds its calls only.
  Result<std::filesystem::path> run() {
    progress_.clear();
    return perform_update(dirs_, fetcher_, sink_, trust_);
  }
  Result<std::filesystem::path> run(const Fetcher& fetcher) {
    progress_.clear();
    return perform_update(dirs_, fetcher, sink_, trust_);
  }

  ServedSite site_;
  TempDir data_;
  InstallDirs dirs_{data_ / "game", data_ / "staging", std::nullopt, data_.path()};
  Fetcher fetcher_{Site::from_text(site_.url())};
  ProgressLog progress_;
  ProgressSink sink_ = progress_.sink();
  ReleaseTrust trust_ = ReleaseTrust::none();  // which signatures run() demands
};

}  // namespace quellan::testing
