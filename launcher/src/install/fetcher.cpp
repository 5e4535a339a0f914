#include "install/fetcher.hpp"

#include <utility>
#include <variant>

#include "patch/src/remote_layout.hpp"

namespace quellan {

Fetcher::Fetcher(const Site& site, HttpClientOptions options)
    : download_base_(site.download_base()), client_(std::move(options)) {}

Result<std::vector<std::uint8_t>> Fetcher::fetch(std::string_view relative_location) const {
  std::string url = full_url(download_base_, relative_location);
  auto outcome = client_.get(url);
  if (auto* body = std::get_if<HttpBody>(&outcome)) return std::move(*body);
  auto& failure = std::get<HttpFailure>(outcome);
  EngineError error = EngineError::wrap(std::move(failure.text));
  if (failure.head_accepted) return error;
  return std::move(error).with_context("fetching " + url);
}

}  // namespace quellan
