/*
 * Checks the bucket, prefix and endpoint a user names and turns them into request URLs.
 * parse_s3_target and check_endpoint bring their input into one form, a prefix that is empty or
 * ends in "/" and an endpoint that does not, and bucket_url and object_url join the parts relying
 * on that.
 */
#include "s3_target.hpp"

#include <cctype>

namespace quellan::site {

namespace {

constexpr std::string_view SCHEME = "s3://";

// Takes 3 to 63 characters, with a letter or digit at both ends: "my-site" passes, "My-site" and
// "-site" do not.
bool is_bucket_name(std::string_view name) {
  if (name.size() < 3 || name.size() > 63) return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!allowed) return false;
  }
  const auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  return alnum(name.front()) && alnum(name.back());
}

// Checks the names between the slashes one by one, so "a//b" and "a/../b" are refused. curl would
// resolve "." and ".." out of a URL's path, and the request would then name another key.
bool is_key_prefix(std::string_view prefix) {
  std::size_t start = 0;
  while (start < prefix.size()) {
    std::size_t end = prefix.find('/', start);
    if (end == std::string_view::npos) end = prefix.size();
    const std::string_view name = prefix.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    start = end + 1;
  }
  return true;
}

bool is_unreserved(unsigned char c) {
  return std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~';
}

}  // namespace

Result<S3Target> parse_s3_target(std::string_view text) {
  if (!text.starts_with(SCHEME) || text.size() == SCHEME.size()) {
    return EngineError::message("{} is not of the form s3://BUCKET[/PREFIX]", {text});
  }
  std::string_view rest = text.substr(SCHEME.size());
  const std::size_t slash = rest.find('/');
  const std::string_view bucket = rest.substr(0, slash);
  if (!is_bucket_name(bucket)) return EngineError::message("{} is not a valid bucket name", {bucket});
  std::string_view prefix = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
  if (prefix.ends_with('/')) prefix.remove_suffix(1);
  if (!prefix.empty() && !is_key_prefix(prefix)) {
    return EngineError::message("{} is not a valid key prefix", {rest.substr(slash + 1)});
  }
  return S3Target{std::string(bucket), prefix.empty() ? "" : std::string(prefix) + "/"};
}

std::string default_endpoint(std::string_view region) {
  return "https://s3." + std::string(region) + ".amazonaws.com";
}

Result<std::string> check_endpoint(std::string_view url) {
  std::size_t scheme = 0;
  if (url.starts_with("https://")) {
    scheme = 8;
  } else if (url.starts_with("http://")) {
    scheme = 7;
  } else {
    return EngineError::message("{} is not an http:// or https:// URL", {url});
  }
  std::string_view rest = url.substr(scheme);
  while (rest.ends_with('/')) rest.remove_suffix(1);
  // Only a host and perhaps a port may remain, because the bucket and key are appended straight
  // after it. A path, a query, a fragment or user details are refused.
  if (rest.empty() || rest.find_first_of("/?#@ ") != std::string_view::npos) {
    return EngineError::message("{} is not an http:// or https:// URL", {url});
  }
  return std::string(url.substr(0, scheme + rest.size()));
}

// Works byte by byte: a space becomes "%20", and a two-byte UTF-8 letter becomes two escapes. A
// "%" turns into "%25", so text must not be encoded before it comes here. The hex digits are
// upper-case, as the signature's canonical form wants them.
std::string uri_encode(std::string_view text, bool keep_slash) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte) || (keep_slash && c == '/')) {
      out += c;
    } else {
      out += '%';
      out += HEX[byte >> 4];
      out += HEX[byte & 0xf];
    }
  }
  return out;
}

std::string bucket_url(std::string_view endpoint, const S3Target& target) {
  return std::string(endpoint) + "/" + target.bucket;
}

// `key` already includes the prefix, so only the bucket is taken from `target`. Slashes stay as
// they are, to keep the key's path form.
std::string object_url(std::string_view endpoint, const S3Target& target, std::string_view key) {
  return bucket_url(endpoint, target) + "/" + uri_encode(key, true);
}

}  // namespace quellan::site
