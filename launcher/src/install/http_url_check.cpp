/*
 * Judges an already split URL, giving either a refusal text or the protocols its redirects may
 * use.
 */
#include "install/http_url_check.hpp"

namespace quellan {

std::optional<std::string> request_url_failure(const UrlParts& parts) {
  switch (parts.outcome) {
    case UrlParts::Outcome::OutOfMemory:
      return "other: out of memory";
    case UrlParts::Outcome::Malformed:
      return "bad uri: " + parts.reason;
    case UrlParts::Outcome::NoScheme:
      return "bad uri: no scheme";
    case UrlParts::Outcome::Split:
      break;
  }
  // Redirects are held to these schemes too (redirect_schemes).
  if (parts.scheme != "http" && parts.scheme != "https") {
    return "bad uri: unsupported scheme " + parts.scheme;
  }
  return std::nullopt;
}

const char* redirect_schemes(const UrlParts& parts) {
  // Every scheme but https gets the wider list, even "ftp", so request_url_failure must have
  // accepted the parts first.
  return parts.scheme == "https" ? "https" : "http,https";
}

}  // namespace quellan
