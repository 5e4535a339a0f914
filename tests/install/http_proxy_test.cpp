// The proxy choice from environment values alone: which variable wins, which
// text is split, when the split URL is a usable proxy, and which bypass list
// goes with it.
#include "install/http_proxy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quellan {
namespace {

using Variables = std::map<std::string, std::string>;

// The returned lookup holds a reference to the map and not a copy, so the map must outlive it.
// Both callers pass a map that lives until choose_proxy has returned.
EnvironmentLookup lookup_in(const Variables& variables) {
  return [&variables](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(std::string(name));
    // A missing name gives nullopt, but a variable set to "" comes back as an empty string. The
    // lookup keeps the two apart, so treating an empty variable as unset is left to choose_proxy,
    // which is what the EmptyVariableCountsAsUnset row tests.
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

// Builds the answer of a successful split. Fields other than outcome, scheme and host keep their
// defaults.
UrlParts split_parts(const char* scheme, const char* host) {
  UrlParts parts;
  parts.outcome = UrlParts::Outcome::Split;
  parts.scheme = scheme;
  parts.host = host;
  return parts;
}

struct ChoiceCase {
  const char* name;
  Variables variables;
  // The text handed to the splitter, nothing when none may be split.
  std::optional<std::string> split_text;
  // Filled by position as URL, bypass list and invalid flag, so a change in the member order of
  // ProxySettings would shift the values in the rows.
  ProxySettings expected;
};

// The splitter answers every text as a usable http proxy here; what makes a
// split URL usable is the table below this one.
const ChoiceCase CHOICE_CASES[] = {
    {"NoVariableGoesDirect", {}, std::nullopt, {}},
    {"OnlyBypassListGoesDirect", {{"NO_PROXY", "a.test"}}, std::nullopt, {}},
    {"AllProxyComesFirst",
     {{"ALL_PROXY", "http://1.test"}, {"all_proxy", "http://2.test"}, {"HTTPS_PROXY", "http://3.test"},
      {"https_proxy", "http://4.test"}, {"HTTP_PROXY", "http://5.test"}, {"http_proxy", "http://6.test"}},
     "http://1.test",
     {"http://1.test", "", false}},
    {"LowerCaseAllProxyBeforeHttpsProxy",
     {{"all_proxy", "http://2.test"}, {"HTTPS_PROXY", "http://3.test"}, {"https_proxy", "http://4.test"},
      {"HTTP_PROXY", "http://5.test"}, {"http_proxy", "http://6.test"}},
     "http://2.test",
     {"http://2.test", "", false}},
    {"HttpsProxyBeforeLowerCase",
     {{"HTTPS_PROXY", "http://3.test"}, {"https_proxy", "http://4.test"}, {"HTTP_PROXY", "http://5.test"},
      {"http_proxy", "http://6.test"}},
     "http://3.test",
     {"http://3.test", "", false}},
    {"LowerCaseHttpsProxyBeforeHttpProxy",
     {{"https_proxy", "http://4.test"}, {"HTTP_PROXY", "http://5.test"}, {"http_proxy", "http://6.test"}},
     "http://4.test",
     {"http://4.test", "", false}},
    {"HttpProxyBeforeLowerCase",
     {{"HTTP_PROXY", "http://5.test"}, {"http_proxy", "http://6.test"}},
     "http://5.test",
     {"http://5.test", "", false}},
    {"LowerCaseHttpProxyLast", {{"http_proxy", "http://6.test"}}, "http://6.test", {"http://6.test", "", false}},
    {"EmptyVariableCountsAsUnset",
     {{"ALL_PROXY", ""}, {"HTTP_PROXY", "http://5.test"}},
     "http://5.test",
     {"http://5.test", "", false}},
    {"WithoutSchemeSplitAsHttpButKeptAsSet",
     {{"HTTP_PROXY", "127.0.0.1:3128"}},
     "http://127.0.0.1:3128",
     {"127.0.0.1:3128", "", false}},
    {"BypassListUpperCaseFirst",
     {{"ALL_PROXY", "socks5h://p.test:1080"}, {"NO_PROXY", "a.test,b.test"}, {"no_proxy", "c.test"}},
     "socks5h://p.test:1080",
     {"socks5h://p.test:1080", "a.test,b.test", false}},
    {"EmptyBypassListCountsAsUnset",
     {{"ALL_PROXY", "http://1.test"}, {"NO_PROXY", ""}, {"no_proxy", "c.test"}},
     "http://1.test",
     {"http://1.test", "c.test", false}},
};

void PrintTo(const ChoiceCase& row, std::ostream* out) { *out << row.name; }

class ProxyChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ProxyChoice, FollowsTheVariablesInTheirOrder) {
  const ChoiceCase& row = GetParam();
  // Records each text the splitter is given, which makes both the number of calls and their
  // content checkable afterwards.
  std::vector<std::string> split_texts;
  const ProxySettings proxy = choose_proxy(lookup_in(row.variables), [&](const std::string& text) {
    split_texts.push_back(text);
    return split_parts("http", "proxy.test");
  });

  // Comparing with a one-element vector demands exactly one split: once a variable has won, the
  // ones after it must not be tried. With no proxy variable set the splitter must not be called at
  // all.
  if (row.split_text) {
    EXPECT_EQ(split_texts, std::vector<std::string>{*row.split_text});
  } else {
    EXPECT_TRUE(split_texts.empty());
  }
  EXPECT_EQ(proxy.url, row.expected.url);
  EXPECT_EQ(proxy.no_proxy, row.expected.no_proxy);
  EXPECT_EQ(proxy.invalid, row.expected.invalid);
}

INSTANTIATE_TEST_SUITE_P(HttpProxy, ProxyChoice, ::testing::ValuesIn(CHOICE_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

// The variables stay the same for all rows and just the splitter's answer changes, so a difference
// in the result can come from nothing but the outcome, the scheme or the host of the split URL.
TEST(HttpProxy, UsableOnlyWithAHostAndAProxyScheme) {
  // Keeps a good scheme and host and replaces the outcome alone. The row can then fail for no
  // other reason, and it shows that the outcome counts even when the other parts look usable.
  const auto parts_with = [](UrlParts::Outcome outcome) {
    UrlParts parts = split_parts("http", "proxy.test");
    parts.outcome = outcome;
    return parts;
  };
  const struct {
    const char* name;
    UrlParts parts;
    bool usable;
  } rows[] = {
      {"http", split_parts("http", "proxy.test"), true},
      {"https", split_parts("https", "proxy.test"), true},
      {"socks4", split_parts("socks4", "proxy.test"), true},
      {"socks4a", split_parts("socks4a", "proxy.test"), true},
      {"socks5", split_parts("socks5", "proxy.test"), true},
      {"socks5h", split_parts("socks5h", "proxy.test"), true},
      {"ftp", split_parts("ftp", "proxy.test"), false},
      {"socks", split_parts("socks", "proxy.test"), false},
      {"no host", split_parts("http", ""), false},
      {"malformed", parts_with(UrlParts::Outcome::Malformed), false},
      {"no scheme", parts_with(UrlParts::Outcome::NoScheme), false},
      {"out of memory", parts_with(UrlParts::Outcome::OutOfMemory), false},
  };
  // The bypass list is set as well, so that the test can see it disappear together with the URL
  // when the proxy is unusable.
  const Variables variables = {{"ALL_PROXY", "proxy.test:8080"}, {"NO_PROXY", "a.test"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ProxySettings proxy =
        choose_proxy(lookup_in(variables), [&](const std::string&) { return row.parts; });
    // The invalid flag is what tells a refused proxy from no proxy: both have an empty URL, and a
    // caller that looked at the URL alone would take the refusal for a direct connection.
    EXPECT_EQ(proxy.invalid, !row.usable);
    // An unusable proxy keeps no URL and no bypass list: it never means going direct.
    EXPECT_EQ(proxy.url, row.usable ? "proxy.test:8080" : "");
    EXPECT_EQ(proxy.no_proxy, row.usable ? "a.test" : "");
  }
}

}  // namespace
}  // namespace quellan
