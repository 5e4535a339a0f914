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
  // Redirects are held to the same two schemes by the transfer itself.
  if (parts.scheme != "http" && parts.scheme != "https") {
    return "bad uri: unsupported scheme " + parts.scheme;
  }
  return std::nullopt;
}

}  // namespace quellan
