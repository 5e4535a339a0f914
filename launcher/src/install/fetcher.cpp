#include "install/fetcher.hpp"

#include <utility>
#include <variant>

namespace quellan {
namespace {

// The site URL without its trailing "/" characters, then "/download".
std::string make_download_base(std::string_view site_url) {
  while (!site_url.empty() && site_url.back() == '/') site_url.remove_suffix(1);
  std::string base(site_url);
  base += "/download";
  return base;
}

}  // namespace

Fetcher::Fetcher(std::string_view site_url, HttpClientOptions options)
    : download_base_(make_download_base(site_url)), client_(std::move(options)) {}

Result<std::vector<std::uint8_t>> Fetcher::fetch(std::string_view relative_location) const {
  std::string url = download_base_;
  url += '/';
  url += relative_location;

  auto outcome = client_.get(url);
  if (auto* body = std::get_if<HttpBody>(&outcome)) return std::move(*body);
  auto& failure = std::get<HttpFailure>(outcome);
  EngineError error = EngineError::wrap(std::move(failure.text));
  if (failure.head_accepted) return error;
  return std::move(error).with_context("fetching " + url);
}

}  // namespace quellan
