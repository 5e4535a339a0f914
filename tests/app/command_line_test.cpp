/*
 * Pins down how the launcher reads its command line: which site site_from_args picks and when
 * version_asked says yes. Each test walks a table of argument lists, and a failing row is named by
 * its trace while the rest still run. The two tables agree that the argument after "--site" is its
 * value, even when it looks like an option.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quellan/build_settings.hpp"

namespace quellan {
namespace {

struct SiteCase {
  const char* name;
  std::vector<std::string> args;  // the program path first, as the system gives it
  std::string site;
};

// An owned string, so that a row can append "/" to it.
const std::string DEFAULT(DEFAULT_SITE);

// A missing value and an empty one differ: "--site" at the end falls back to the default, while ""
// is taken as the site. The search also covers the first argument, unlike the one for "--version".
TEST(SiteFromArgs, PicksTheValueAfterTheFirstSiteOption) {
  const std::vector<SiteCase> cases = {
      {"no arguments", {"quellan-launcher"}, DEFAULT},
      {"empty argument list", {}, DEFAULT},
      {"plain value", {"l", "--site", "https://play.example.org"}, "https://play.example.org"},
      {"site as the last argument", {"l", "--site"}, DEFAULT},
      {"given twice: first wins", {"l", "--site", "https://a.test", "--site", "https://b.test"}, "https://a.test"},
      {"first value is itself --site", {"l", "--site", "--site", "https://b.test"}, "--site"},
      {"joined by =", {"l", "--site=https://a.test"}, DEFAULT},
      {"case matters", {"l", "--SITE", "https://a.test"}, DEFAULT},
      {"other arguments ignored", {"l", "-v", "x", "--site", "https://a.test", "--fast"}, "https://a.test"},
      {"program path may be --site", {"--site", "https://a.test"}, "https://a.test"},
      {"one trailing slash", {"l", "--site", "https://a.test/"}, "https://a.test"},
      {"every trailing slash", {"l", "--site", "https://a.test///"}, "https://a.test"},
      {"inner slash kept", {"l", "--site", "https://a.test/games/q/"}, "https://a.test/games/q"},
      {"only slashes", {"l", "--site", "///"}, ""},
      {"empty value", {"l", "--site", ""}, ""},
      {"not validated", {"l", "--site", "not a url"}, "not a url"},
      {"default plus slash is the default", {"l", "--site", DEFAULT + "/"}, DEFAULT},
  };
  for (const SiteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared through url(), so the expected text is the one left after trailing slashes are
    // gone: "///" becomes "".
    EXPECT_EQ(site_from_args(c.args).url(), c.site);
  }
}

// The rows with "--site" show that arguments are consumed in pairs. In "--site --version" the
// second is a value, so nothing is asked; in "--site --site --version" the second "--site" is the
// value, which leaves "--version" an option of its own.
TEST(VersionAsked, OnlyAnArgumentThatIsExactlyTheOption) {
  struct Row {
    const char* name;
    std::vector<std::string> args;  // the program path first
    bool asked;
  };
  const Row rows[] = {
      {"no arguments", {"quellan-launcher"}, false},
      {"empty argument list", {}, false},
      {"alone", {"l", "--version"}, true},
      {"after a site", {"l", "--site", "https://a.test", "--version"}, true},
      {"before a site", {"l", "--version", "--site", "https://a.test"}, true},
      {"the site's value", {"l", "--site", "--version"}, false},
      {"after a site whose value is --site", {"l", "--site", "--site", "--version"}, true},
      {"the program path", {"--version"}, false},
      {"joined by =", {"l", "--version=1"}, false},
      {"one dash", {"l", "-version"}, false},
      {"case matters", {"l", "--VERSION"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(version_asked(row.args), row.asked);
  }
}

}  // namespace
}  // namespace quellan
