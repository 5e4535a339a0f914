// Which request URLs the client sends: the check over split URLs, and how
// curl's parser splits the URLs the client meets.
#include "install/http_url_check.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "curl_schemes.hpp"
#include "install/http_url_parts.hpp"

namespace quellan {
namespace {

// The host is always filled in, so a refusal in these tests comes from the outcome or the scheme
// and never from a missing host.
UrlParts parts_of(UrlParts::Outcome outcome, const char* scheme = "", const char* reason = "") {
  UrlParts parts;
  parts.outcome = outcome;
  parts.scheme = scheme;
  parts.reason = reason;
  parts.host = "example.test";
  return parts;
}

// An empty optional means the URL may be sent; otherwise the string is the full text of the
// failure. Malformed URLs pass on the parser's reason, and running out of memory is reported as
// "other" and not "bad uri", since the URL itself is not at fault.
TEST(HttpUrlCheck, AcceptsHttpAndHttpsOnly) {
  using Outcome = UrlParts::Outcome;
  const struct {
    const char* name;
    UrlParts parts;
    std::optional<std::string> failure;
  } rows[] = {
      {"http", parts_of(Outcome::Split, "http"), std::nullopt},
      {"https", parts_of(Outcome::Split, "https"), std::nullopt},
      {"ftp", parts_of(Outcome::Split, "ftp"), "bad uri: unsupported scheme ftp"},
      {"file", parts_of(Outcome::Split, "file"), "bad uri: unsupported scheme file"},
      {"malformed", parts_of(Outcome::Malformed, "", "Bad hostname"), "bad uri: Bad hostname"},
      {"no scheme", parts_of(Outcome::NoScheme), "bad uri: no scheme"},
      {"out of memory", parts_of(Outcome::OutOfMemory), "other: out of memory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(request_url_failure(row.parts), row.failure);
  }
}

// The result is the list of schemes a redirect may lead to. A request that began on https must not
// be moved to plain http, while one that began on http may go to either.
TEST(HttpUrlCheck, RedirectsOfAnHttpsRequestStayOnHttps) {
  using Outcome = UrlParts::Outcome;
  // The function returns a C string, so the text has to be compared; EXPECT_EQ would compare the
  // pointers.
  EXPECT_STREQ(redirect_schemes(parts_of(Outcome::Split, "https")), "https");
  EXPECT_STREQ(redirect_schemes(parts_of(Outcome::Split, "http")), "http,https");
}

TEST(HttpUrlParts, SplitsAsCurlReadsTheUrl) {
  using Outcome = UrlParts::Outcome;
  // The type needs a name because the ftp row is picked with a conditional expression, whose two
  // branches must be complete Row values and cannot be bare brace lists.
  struct Row {
    const char* url;
    // Decides whether a scheme unknown to curl is an error. The same "nosuch" URL splits under Any
    // and is malformed under CurlSupported; Any is also the rule used here for the socks5h proxy
    // URL.
    SchemeRule schemes;
    Outcome outcome;
    const char* scheme;
    const char* host;
  };
  const Row rows[] = {
      {"http://127.0.0.1:8080/download/x", SchemeRule::CurlSupported, Outcome::Split, "http", "127.0.0.1"},
      {"https://example.test", SchemeRule::CurlSupported, Outcome::Split, "https", "example.test"},
      // A scheme curl knows parses; the check above refuses it. A curl
      // without FTP (the Windows build's) does not know it.
      test::curl_supports_scheme("ftp")
          ? Row{"ftp://127.0.0.1/x", SchemeRule::CurlSupported, Outcome::Split, "ftp", "127.0.0.1"}
          : Row{"ftp://127.0.0.1/x", SchemeRule::CurlSupported, Outcome::Malformed, "", ""},
      {"socks5h://proxy.test:1080", SchemeRule::Any, Outcome::Split, "socks5h", "proxy.test"},
      {"nosuch://proxy.test", SchemeRule::Any, Outcome::Split, "nosuch", "proxy.test"},
      {"nosuch://proxy.test", SchemeRule::CurlSupported, Outcome::Malformed, "", ""},
      {"http://bad host", SchemeRule::CurlSupported, Outcome::Malformed, "", ""},
      {"127.0.0.1:3128", SchemeRule::CurlSupported, Outcome::Malformed, "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    const UrlParts parts = split_url(row.url, row.schemes);
    EXPECT_EQ(parts.outcome, row.outcome);
    // Rows that do not parse expect an empty scheme and host, so a failed split must not leave
    // half-filled parts behind.
    EXPECT_EQ(parts.scheme, row.scheme);
    EXPECT_EQ(parts.host, row.host);
    // Only a URL that does not parse carries curl's reason.
    EXPECT_EQ(parts.reason.empty(), row.outcome != Outcome::Malformed) << parts.reason;
  }
}

}  // namespace
}  // namespace quellan
