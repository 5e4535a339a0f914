/*
 * Finds message boundaries in byte streams whose reads may split anywhere, so both classes carry
 * state between calls and need the bytes in order, each once. RequestCounter keeps a short tail;
 * ResponseCutter switches between gathering a head and counting down the body whose length that
 * head gave.
 */
#include "http_watch.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace linksim {
namespace {

constexpr std::string_view HEAD_END = "\r\n\r\n";
constexpr std::size_t HEAD_LIMIT = 65'536;

// The Content-Length a response head gives; nullopt when it gives none.
std::optional<std::uint64_t> content_length(const std::string& head) {
  std::string lower(head.size(), '\0');
  std::transform(head.begin(), head.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The leading line break ties the match to the start of a header line, so x-content-length is
  // passed over; its 2 characters and the name's 15 make the 17 skipped below.
  const std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) {
    return std::nullopt;
  }
  std::size_t digits = at + 17;
  while (digits < lower.size() && lower[digits] == ' ') {
    ++digits;
  }
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(lower.data() + digits, lower.data() + lower.size(), length);
  if (error != std::errc()) {
    return std::nullopt;
  }
  return length;
}

}  // namespace

std::uint64_t RequestCounter::feed(std::string_view bytes) {
  std::string window = tail_;
  window.append(bytes);
  std::uint64_t ends = 0;
  for (std::size_t at = window.find(HEAD_END); at != std::string::npos;
       at = window.find(HEAD_END, at + HEAD_END.size())) {
    ++ends;
  }
  // Three bytes are one short of a blank line's four: an end split across reads is still found,
  // and none is counted twice.
  tail_ = window.substr(window.size() - std::min<std::size_t>(window.size(), HEAD_END.size() - 1));
  return ends;
}

std::optional<std::size_t> ResponseCutter::feed(std::string_view bytes) {
  std::size_t used = 0;
  while (used < bytes.size() && !lost_) {
    if (in_head_) {
      const std::size_t old_size = head_.size();
      head_.append(bytes.substr(used));
      const std::size_t end = head_.find(HEAD_END);
      if (end == std::string::npos) {
        lost_ = head_.size() > HEAD_LIMIT;
        return std::nullopt;
      }
      head_.resize(end + HEAD_END.size());
      // Bytes gathered earlier are not from this read: with 100 held and the head ending at 154,
      // 54 are used.
      used += head_.size() - old_size;
      const std::optional<std::uint64_t> length = content_length(head_);
      head_.clear();
      if (!length) {
        lost_ = true;
        break;
      }
      in_head_ = false;
      body_left_ = *length;
      cut_after_ = *length - *length / 2;  // half the body passes
      if (ordinal_ == cut_ordinal_ && body_left_ == 0) {
        return used;  // nothing to cut in: right after the head
      }
      continue;
    }
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(body_left_, bytes.size() - used));
    // For a 1000-byte body cut_after_ is 500; with 700 left and 400 at hand, 300 would remain, so
    // 200 more pass.
    if (ordinal_ == cut_ordinal_ && body_left_ - take <= cut_after_) {
      return used + static_cast<std::size_t>(body_left_ - cut_after_);
    }
    body_left_ -= take;
    used += take;
    if (body_left_ == 0) {
      in_head_ = true;
      ++ordinal_;
    }
  }
  return std::nullopt;
}

}  // namespace linksim
