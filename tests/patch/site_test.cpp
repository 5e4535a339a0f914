#include "patch/src/site.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "default_site_names.hpp"
#include "quellan/build_settings.hpp"

namespace quellan {
namespace {

const std::string DEFAULT(DEFAULT_SITE);

using testing::default_host;
using testing::default_site_in_other_case;

struct SiteRow {
  std::string text;                // as given, e.g. after --site
  std::string url;                 // every trailing "/" gone, nothing else
  std::string host;                // after the first "://", or all of it
  std::optional<std::string> key;  // absent for the default site only
  std::string download_base;
};

std::vector<SiteRow> site_rows() {
  const std::string other_case = default_site_in_other_case();
  const std::string other_case_host = other_case.substr(other_case.find("://") + 3);
  return {
      {"https://quellan.example", "https://quellan.example", "quellan.example", "quellan.example",
       "https://quellan.example/download"},
      {"https://quellan.example/", "https://quellan.example", "quellan.example", "quellan.example",
       "https://quellan.example/download"},
      {"https://quellan.example///", "https://quellan.example", "quellan.example", "quellan.example",
       "https://quellan.example/download"},
      {"https://example.test", "https://example.test", "example.test", "example.test",
       "https://example.test/download"},
      {"https://example.test/", "https://example.test", "example.test", "example.test",
       "https://example.test/download"},
      {"https://example.test//", "https://example.test", "example.test", "example.test",
       "https://example.test/download"},
      // "/" elsewhere stays, doubled ones included.
      // In the key it is written "%2F", so that the key is one folder name.
      {"https://example.org/games/quellan/", "https://example.org/games/quellan", "example.org/games/quellan",
       "example.org%2Fgames%2Fquellan", "https://example.org/games/quellan/download"},
      {"https://example.test/game/", "https://example.test/game", "example.test/game", "example.test%2Fgame",
       "https://example.test/game/download"},
      {"https://example.test//game", "https://example.test//game", "example.test//game",
       "example.test%2F%2Fgame", "https://example.test//game/download"},
      {"https://a.test/games/q/", "https://a.test/games/q", "a.test/games/q", "a.test%2Fgames%2Fq",
       "https://a.test/games/q/download"},
      // Used as given: no parsing of port, user, query or case; the key
      // changes only ":" (to "_"), "/", "\" and "%" (escaped).
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080", "127.0.0.1:8080", "127.0.0.1_8080",
       "http://127.0.0.1:8080/download"},
      {"https://127.0.0.1:8443/beta", "https://127.0.0.1:8443/beta", "127.0.0.1:8443/beta", "127.0.0.1_8443%2Fbeta",
       "https://127.0.0.1:8443/beta/download"},
      {"http://[::1]:9000", "http://[::1]:9000", "[::1]:9000", "[__1]_9000", "http://[::1]:9000/download"},
      {"https://h/a%20b?q=1", "https://h/a%20b?q=1", "h/a%20b?q=1", "h%2Fa%2520b?q=1", "https://h/a%20b?q=1/download"},
      {"https://user@Host.Example:8443/beta?x=1#f", "https://user@Host.Example:8443/beta?x=1#f",
       "user@Host.Example:8443/beta?x=1#f", "user@Host.Example_8443%2Fbeta?x=1#f",
       "https://user@Host.Example:8443/beta?x=1#f/download"},
      {"https://a:b@h:1/p?q=:", "https://a:b@h:1/p?q=:", "a:b@h:1/p?q=:", "a_b@h_1%2Fp?q=_",
       "https://a:b@h:1/p?q=:/download"},
      {"a://b://c", "a://b://c", "b://c", "b_%2F%2Fc", "a://b://c/download"},
      // Without "://" the whole text is the host.
      {"10.0.0.2:9000", "10.0.0.2:9000", "10.0.0.2:9000", "10.0.0.2_9000", "10.0.0.2:9000/download"},
      {"not a url", "not a url", "not a url", "not a url", "not a url/download"},
      // Only "/" is trailing junk.
      {"https://h\\", "https://h\\", "h\\", "h%5C", "https://h\\/download"},
      {"https://h\\a%5C/%", "https://h\\a%5C/%", "h\\a%5C/%", "h%5Ca%255C%2F%25",
       "https://h\\a%5C/%/download"},
      // The slashes go first, so no site ends in "://".
      {"https://", "https:", "https:", "https_", "https:/download"},
      {"", "", "", "", "/download"},
      {"/", "", "", "", "/download"},
      {"//", "", "", "", "/download"},
      {"///", "", "", "", "/download"},
      {DEFAULT, DEFAULT, default_host(), std::nullopt, DEFAULT + "/download"},
      {DEFAULT + "/", DEFAULT, default_host(), std::nullopt, DEFAULT + "/download"},
      {DEFAULT + "///", DEFAULT, default_host(), std::nullopt, DEFAULT + "/download"},
      // Only the same bytes are the default site.
      {other_case, other_case, other_case_host, other_case_host, other_case + "/download"},
      {DEFAULT + "/beta", DEFAULT + "/beta", default_host() + "/beta", default_host() + "%2Fbeta",
       DEFAULT + "/beta/download"},
      {"http://" + default_host(), "http://" + default_host(), default_host(), default_host(),
       "http://" + default_host() + "/download"},
  };
}

TEST(Site, FromTextDropsTrailingSlashesAndDerivesHostKeyAndDownloadBase) {
  for (const SiteRow& row : site_rows()) {
    SCOPED_TRACE(row.text);
    const Site site = Site::from_text(row.text);
    EXPECT_EQ(site.url(), row.url);
    EXPECT_EQ(site.host(), row.host);
    EXPECT_EQ(site.key(), row.key);
    EXPECT_EQ(site.is_default(), !row.key.has_value());
    EXPECT_EQ(site.download_base(), row.download_base);
    EXPECT_EQ(site, Site::from_text(row.url));  // nothing more to drop
  }
}

TEST(Site, SchemesDoNotSeparateSites) {
  EXPECT_EQ(Site::from_text("http://127.0.0.1:8080").key(), Site::from_text("https://127.0.0.1:8080").key());
}

// An address that spells out an escape in its path is another site than the
// one with the escaped character: "%" is escaped too.
TEST(Site, EscapedSeparatorsKeepSitesApart) {
  const std::pair<std::string, std::string> pairs[] = {
      {"https://h/a/b", "https://h/a%2Fb"},
      {"https://h/a\\b", "https://h/a%5Cb"},
      {"https://h/a%", "https://h/a%25"},
      {"https://h/a/b", "https://h/a\\b"},
  };
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(first + " and " + second);
    EXPECT_NE(Site::from_text(first).key(), Site::from_text(second).key());
  }
}

TEST(Site, TheDefaultSiteIsTheSettingUnchanged) {
  const Site site = Site::default_site();
  EXPECT_EQ(site.url(), DEFAULT);
  EXPECT_TRUE(site.is_default());
  EXPECT_EQ(site.key(), std::nullopt);
  EXPECT_EQ(site, Site::from_text(DEFAULT + "//"));
}

// A site URL goes into messages, the install folder's name and the game's
// command line: one with credentials, a query or a fragment is refused, and
// the refusal repeats none of it.
TEST(Site, CheckRefusesUserInformationQueriesAndFragments) {
  const std::string USER_INFO = R"(the site URL must not hold a user name or password ("@" before the host))";
  const std::string QUERY = R"(the site URL must not hold a query ("?"))";
  const std::string FRAGMENT = R"(the site URL must not hold a fragment ("#"))";
  const struct {
    std::string url;
    std::string refusal;  // empty: accepted
  } rows[] = {
      {DEFAULT, ""},
      {"https://quellan.example", ""},
      {"http://127.0.0.1:8080/beta", ""},
      {"http://[::1]:9000", ""},
      {"10.0.0.2:9000", ""},
      {"https://h/a@b", ""},  // an "@" in the path is no user information
      {"https://h/a/b@c/d", ""},
      {"https://h/%40pw", ""},
      {"", ""},
      {"http://user:hunter2@host", USER_INFO},
      {"https://user@host:8443/beta", USER_INFO},
      {"https://:hunter2@host", USER_INFO},
      {"https://@host", USER_INFO},
      {"https://a@b@host/x", USER_INFO},
      {"user:hunter2@host/x", USER_INFO},  // no scheme: the text starts with the host
      {"us@er://host", USER_INFO},         // before the "://" too
      {"https://user:hunter2@host?x", USER_INFO},
      {"https://host?token=hunter2", QUERY},
      {"https://host/p?", QUERY},
      {"https://host?x@y", QUERY},  // the host ends at "?": that "@" is in the query
      {"https://host/p#hunter2", FRAGMENT},
      {"https://host#x@y", FRAGMENT},
      {"https://host#", FRAGMENT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    const Result<void> checked = check_site_url(Site::from_text(row.url));
    if (row.refusal.empty()) {
      EXPECT_TRUE(checked.ok()) << render_error(checked.error());
      continue;
    }
    ASSERT_FALSE(checked.ok());
    const std::string line = render_error(checked.error());
    EXPECT_EQ(line, row.refusal);
    EXPECT_EQ(line.find("hunter2"), std::string::npos);
  }
}

}  // namespace
}  // namespace quellan
