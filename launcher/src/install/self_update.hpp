// Replacement of the launcher's own executable when the site publishes a
// different one (default site only).
#pragma once

#include <filesystem>

#include "files/lock_file.hpp"
#include "patch/src/error.hpp"
#include "install/fetcher.hpp"
#include "install/progress.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

// Assembles the new launcher in `launcher_dir` (synchronised like any install
// directory, chunks staged in `staging`, both below the data folder `data`),
// puts it in place of the file at `running_exe`, removes `launcher_dir`,
// releases `site_lock` (the run's lock, so that the new launcher's first run
// never finds it held), starts the new executable with this process's
// arguments (program name excepted) and ends the process with status 0.
// Returns only on failure, with the error of the step that failed;
// the running executable is untouched unless the replacement itself succeeded.
[[nodiscard]] EngineError update_launcher(const std::filesystem::path& data,
                                          const std::filesystem::path& launcher_dir,
                                          const std::filesystem::path& staging,
                                          const FileEntry& launcher, const Fetcher& fetcher,
                                          const ProgressSink& progress,
                                          const std::filesystem::path& running_exe,
                                          LockFile& site_lock);

}  // namespace quellan
