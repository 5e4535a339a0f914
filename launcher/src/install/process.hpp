// The few process operations the engine and the app need: process_posix.cpp
// and process_windows.cpp hold their two forms.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "patch/src/error.hpp"

namespace quellan {

// The path the running executable was started from, as the system reports
// it; also after that file has been replaced while this process runs.
[[nodiscard]] Result<std::filesystem::path> running_executable();

// The arguments of the current process, program name first, as received.
[[nodiscard]] std::vector<std::string> process_arguments();

// Starts `program` with `args` (not including the program name, which is
// `program` itself) without waiting for it. The child inherits the
// environment and standard handles, and the working directory unless
// `working_dir` is given. A failure to start (missing file, no permission,
// missing directory) comes back as the system's error; no handle is kept.
[[nodiscard]] Result<void> start_process(const std::filesystem::path& program,
                                         const std::vector<std::string>& args,
                                         const std::optional<std::filesystem::path>& working_dir = {});

// Ends the process at once with `status`, running no destructors: other
// threads may still be drawing or downloading.
[[noreturn]] void end_process(int status);

}  // namespace quellan
