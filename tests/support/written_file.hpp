// Reading a file that another process writes while a test waits for it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quellan::testing {

// The bytes of `file` once it exists and opens for reading; nothing when it
// does neither within `timeout`. Opening is retried too: on Windows a file
// just renamed into place by its writer's handle stays closed to readers
// that do not share deletion (std::ifstream among them) until that handle
// is closed.
std::optional<std::string> wait_for_written_file(const std::filesystem::path& file,
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The fields of a record in which each field is followed by a NUL byte.
std::vector<std::string> nul_terminated_fields(const std::string& text);

}  // namespace quellan::testing
