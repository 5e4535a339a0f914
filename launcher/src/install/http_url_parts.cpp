/*
 * Runs a URL through libcurl's parser and copies the pieces into plain strings, so curl's handle
 * and allocations are freed before returning.
 */
#include "install/http_url_parts.hpp"

#include <curl/curl.h>

namespace quellan {

UrlParts split_url(const std::string& url, SchemeRule schemes) {
  UrlParts parts;
  CURLU* parsed = curl_url();
  if (parsed == nullptr) {
    parts.outcome = UrlParts::Outcome::OutOfMemory;
    return parts;
  }
  const unsigned int flags = schemes == SchemeRule::Any ? CURLU_NON_SUPPORT_SCHEME : 0U;
  const CURLUcode code = curl_url_set(parsed, CURLUPART_URL, url.c_str(), flags);
  // Both start as null because paths that never fetch them still reach curl_free, which accepts
  // null.
  char* scheme = nullptr;
  char* host = nullptr;
  if (code != CURLUE_OK) {
    parts.outcome = UrlParts::Outcome::Malformed;
    parts.reason = curl_url_strerror(code);
  } else if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    parts.outcome = UrlParts::Outcome::NoScheme;
  } else {
    parts.outcome = UrlParts::Outcome::Split;
    parts.scheme = scheme;
    // A URL without a host is still Split, with host left empty for the caller to judge.
    if (curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) parts.host = host;
  }
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(parsed);
  return parts;
}

}  // namespace quellan
