// Reading a test server's request log as requests for a site: which chunks
// and how many manifests were asked for.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "test_http_server.hpp"

namespace quellan::test {

// The ids of the chunks requested ("/download/chunks/ID"), in request order,
// from the `first` request of the log on.
[[nodiscard]] std::vector<std::string> requested_chunks(const std::vector<RecordedRequest>& log,
                                                        std::size_t first = 0);

// How many requests, from the `first` on, asked for the current platform's manifest.
[[nodiscard]] std::size_t manifest_requests(const std::vector<RecordedRequest>& log,
                                            std::size_t first = 0);

}  // namespace quellan::test
