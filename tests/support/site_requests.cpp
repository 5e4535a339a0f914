#include "site_requests.hpp"

#include "patch/src/remote_layout.hpp"

namespace quellan::test {

namespace {
const std::string CHUNKS_PREFIX = "/download/chunks/";
}

std::vector<std::string> requested_chunks(const std::vector<RecordedRequest>& log, std::size_t first) {
  std::vector<std::string> ids;
  for (std::size_t i = first; i < log.size(); ++i) {
    if (log[i].path.starts_with(CHUNKS_PREFIX)) ids.push_back(log[i].path.substr(CHUNKS_PREFIX.size()));
  }
  return ids;
}

std::size_t manifest_requests(const std::vector<RecordedRequest>& log, std::size_t first) {
  const std::string manifest = "/download/" + manifest_location(CURRENT_PLATFORM);
  std::size_t count = 0;
  for (std::size_t i = first; i < log.size(); ++i) if (log[i].path == manifest) ++count;
  return count;
}

}  // namespace quellan::test
