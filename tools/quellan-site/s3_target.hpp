// Where push puts a site: a bucket, a key prefix inside it, and the
// endpoint's URL, addressed path-style ("{endpoint}/{bucket}/{key}"), which
// every store speaking S3's API accepts. Pure functions.
#pragma once

#include <string>
#include <string_view>

#include "patch/src/error.hpp"

namespace quellan::site {

struct S3Target {
  std::string bucket;
  // Empty, or the folder inside the bucket, ending in "/" ("games/quellan/").
  std::string prefix;
};

// "s3://BUCKET" or "s3://BUCKET/PREFIX" (a trailing "/" is optional). The
// bucket name follows S3's rules (3 to 63 lower-case letters, digits, '.'
// and '-'); the prefix is names joined by "/", none empty, "." or "..".
// Errors: "{text} is not of the form s3://BUCKET[/PREFIX]",
// "{name} is not a valid bucket name", "{prefix} is not a valid key prefix".
[[nodiscard]] Result<S3Target> parse_s3_target(std::string_view text);

// "https://s3.{region}.amazonaws.com"
[[nodiscard]] std::string default_endpoint(std::string_view region);

// `endpoint` without a trailing "/", or "{url} is not an http:// or https://
// URL" (a path, a query or a fragment is refused too: the bucket follows the
// host in the path).
[[nodiscard]] Result<std::string> check_endpoint(std::string_view url);

// `text` with every byte but A-Z a-z 0-9 - _ . ~ written as %XX (upper-case
// hex), and "/" kept when `keep_slash`: the encoding SigV4's canonical
// request uses, so that the URL curl signs is the canonical one.
[[nodiscard]] std::string uri_encode(std::string_view text, bool keep_slash);

// "{endpoint}/{bucket}/{key}" with the key encoded (uri_encode, "/" kept).
[[nodiscard]] std::string object_url(std::string_view endpoint, const S3Target& target,
                                     std::string_view key);

// "{endpoint}/{bucket}"
[[nodiscard]] std::string bucket_url(std::string_view endpoint, const S3Target& target);

}  // namespace quellan::site
