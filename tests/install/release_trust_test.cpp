/*
 * Checks how a site, a text of public keys and a floor number become the trust used for releases.
 * The table tests call release_trust_from with their own text: the default site gets the parsed
 * keys and the given floor, or an error quoting the word that failed, while other sites get no
 * keys and a floor of 0. The last test goes through release_trust, which takes just the site, and
 * compares the result with the build's constants. The table tests share one pair of keys, made
 * from fixed seeds so that runs repeat.
 */
#include "install/release_trust.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "default_site_names.hpp"
#include "quellan/build_settings.hpp"
#include "seeded_signing_key.hpp"

namespace quellan {
namespace {

// Two fixed keys, made on first use rather than during static initialisation.
struct Keys {
  PublicKey first = testing::seeded_signing_key(0x7e1).public_key().value();
  PublicKey second = testing::seeded_signing_key(0x7e2).public_key().value();
  // Members are initialised in declaration order, so each text must stay below the key it is made
  // from. The first test also unpacks this struct by position, where swapping two members of the
  // same type would still compile.
  std::string first_text = public_key_text(first);
  std::string second_text = public_key_text(second);
};

const Keys& keys() {
  static const Keys made;
  return made;
}

// Must not be 0, or a floor passed through could not be told from the 0 that other sites get.
constexpr std::int64_t FLOOR = 1'790'000'000;

TEST(ReleaseTrust, DefaultSiteTakesTheKeysAndFloorItIsGiven) {
  const auto& [first, second, first_text, second_text] = keys();
  struct Row {
    const char* name;
    std::string keys_text;
    std::vector<PublicKey> keys;
  };
  const Row rows[] = {
      {"one key", first_text, {first}},
      {"two keys, in their order", first_text + " " + second_text, {first, second}},
      {"two keys the other way round", second_text + " " + first_text, {second, first}},
      {"no keys", "", {}},
      {"only spaces", "   ", {}},
      {"extra spaces around and between", "  " + first_text + "   " + second_text + " ", {first, second}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto trust = release_trust_from(Site::default_site(), row.keys_text, FLOOR);
    ASSERT_TRUE(trust.ok()) << render_error(trust.error());
    // Vector equality is ordered, so the two rows with swapped keys fail if the parser sorts or
    // reorders them.
    EXPECT_EQ(trust->keys, row.keys);
    EXPECT_EQ(trust->required(), !row.keys.empty());
    EXPECT_EQ(trust->launcher_floor, FLOOR);
  }
}

TEST(ReleaseTrust, DefaultSiteRefusesTextThatIsNotPublicKeys) {
  const std::string& first_text = keys().first_text;
  const std::string& second_text = keys().second_text;
  // A key's text with its last base64 group cut: 30 bytes, not 32.
  const std::string short_text = first_text.substr(0, first_text.size() - 4);
  struct Row {
    const char* name;
    std::string keys_text;
    std::string error;
  };
  const std::string suffix = " is not an Ed25519 public key (ed25519:BASE64)";
  // substr(8) drops the eight characters of "ed25519:". Where one of two words is bad, the error
  // quotes that word alone. The tab is expected as a backslash and a t, because the error text
  // escapes it.
  const Row rows[] = {
      {"too short", short_text, short_text + suffix},
      {"second key bad", first_text + " ed25519:abc", "ed25519:abc" + suffix},
      {"first of two bad", "ed25519:!!!! " + second_text, "ed25519:!!!!" + suffix},
      {"without its prefix", first_text.substr(8), first_text.substr(8) + suffix},
      {"another algorithm", "ed448:" + first_text.substr(8), "ed448:" + first_text.substr(8) + suffix},
      // Keys are split on spaces only: a comma or semicolon stays in the word.
      {"joined by a comma", first_text + "," + second_text, first_text + "," + second_text + suffix},
      {"joined by a semicolon", first_text + ";" + second_text, first_text + ";" + second_text + suffix},
      {"a tab is no separator", first_text + "\t", first_text + "\\t" + suffix},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto trust = release_trust_from(Site::default_site(), row.keys_text, FLOOR);
    ASSERT_FALSE(trust.ok());
    EXPECT_EQ(render_error(trust.error()), row.error);
  }
}

TEST(ReleaseTrust, OtherSitesGetNoKeysWhateverTheText) {
  const std::string& first_text = keys().first_text;
  const std::string& second_text = keys().second_text;
  // The default site refuses "ed25519:abc"; here it must succeed, so bad key text cannot break
  // other sites.
  const std::string texts[] = {first_text, first_text + " " + second_text, "ed25519:abc", ""};
  const std::string sites[] = {testing::default_site_in_other_case(), testing::default_site() + "/beta",
                               "http://127.0.0.1:8080"};
  for (const std::string& url : sites) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(url + " with \"" + text + "\"");
      const auto trust = release_trust_from(Site::from_text(url), text, FLOOR);
      ASSERT_TRUE(trust.ok()) << render_error(trust.error());
      EXPECT_TRUE(trust->keys.empty());
      EXPECT_FALSE(trust->required());
      EXPECT_EQ(trust->launcher_floor, 0);
    }
  }
}

// The build's own settings passed the configure checks, so they parse.
TEST(ReleaseTrust, BuildSettingsGiveTheDefaultSitesTrust) {
  const auto trust = release_trust(Site::default_site());
  ASSERT_TRUE(trust.ok()) << render_error(trust.error());
  EXPECT_EQ(trust->launcher_floor, RELEASE_FLOOR);
  // Worked out from the constant, so the test holds for builds with or without keys: "" and "  "
  // both give npos, hence not required.
  EXPECT_EQ(trust->required(), RELEASE_KEYS.find_first_not_of(' ') != std::string_view::npos);
  const auto other = release_trust(Site::from_text("http://127.0.0.1:8080"));
  ASSERT_TRUE(other.ok());
  EXPECT_FALSE(other->required());
}

}  // namespace
}  // namespace quellan
