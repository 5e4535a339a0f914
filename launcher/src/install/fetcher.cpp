/*
 * Repeats a GET until a body arrives or the retry rules give up. Each failure goes to a
 * RetryCounter, which answers with a wait, slept on the calling thread, or with nothing, and then
 * the failure becomes the returned error. The counts are local to fetch(), so concurrent calls
 * don't use up each other's tries.
 */
#include "install/fetcher.hpp"

#include <random>
#include <thread>
#include <utility>
#include <variant>

#include "patch/src/remote_layout.hpp"

namespace quellan {
namespace {

// Jitter needs no quality, only threads that do not draw the same delays.
std::uint32_t jitter_draw() {
  // One generator per thread needs no lock, and each is seeded on its thread's first draw.
  thread_local std::minstd_rand random(std::random_device{}());
  return static_cast<std::uint32_t>(random());
}

}  // namespace

Fetcher::Fetcher(const Site& site, HttpClientOptions options, RetryPolicy retry)
    : download_base_(site.download_base()), client_(std::move(options)), retry_(std::move(retry)) {
  // Calling an empty std::function throws, so a policy that brings no sleep gets a real one.
  if (!retry_.sleep) retry_.sleep = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
}

Result<std::vector<std::uint8_t>> Fetcher::fetch(std::string_view relative_location) const {
  std::string url = full_url(download_base_, relative_location);
  RetryCounter tries(retry_);
  for (;;) {
    auto outcome = client_.get(url);
    if (auto* body = std::get_if<HttpBody>(&outcome)) return std::move(*body);
    auto& failure = std::get<HttpFailure>(outcome);
    if (auto delay = tries.after_failure({failure.transience, failure.retry_after}, jitter_draw())) {
      retry_.sleep(*delay);
      continue;
    }
    EngineError error = EngineError::wrap(std::move(failure.text));
    if (failure.head_accepted) return error;
    return std::move(error).with_context("fetching " + url);
  }
}

}  // namespace quellan
