// The pure parts of push's requests: the s3:// target, the key encoding the
// signature's canonical form needs, and the bucket listing's pages.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "s3_listing.hpp"
#include "s3_target.hpp"

namespace quellan::site {
namespace {

TEST(S3Target, ReadsBucketAndPrefixOrRefuses) {
  struct Row {
    std::string_view text;
    std::string_view bucket;  // "" when refused
    std::string_view prefix;
  };
  const Row rows[] = {
      {"s3://games", "games", ""},
      {"s3://games/", "games", ""},
      {"s3://games/quellan", "games", "quellan/"},
      {"s3://games/quellan/", "games", "quellan/"},
      {"s3://my.games-1/a/b c", "my.games-1", "a/b c/"},
      {"s3://abc", "abc", ""},
      {"s3://ab", "", ""},                                   // too short
      {"s3://Games", "", ""},                                // upper case
      {"s3://games_1", "", ""},
      {"s3://-games", "", ""},
      {"s3://games/a//b", "", ""},
      {"s3://games/a/../b", "", ""},
      {"s3://games/./b", "", ""},
      {"s3://", "", ""},
      {"http://games/q", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text));
    const Result<S3Target> target = parse_s3_target(row.text);
    // An empty bucket in the row stands for a refusal, so this one comparison covers both kinds of
    // row; a refused target has no value to look into and is skipped below.
    ASSERT_EQ(target.ok(), !row.bucket.empty());
    if (!target) continue;
    EXPECT_EQ(target->bucket, row.bucket);
    EXPECT_EQ(target->prefix, row.prefix);
  }
  // With the rows "ab" and "abc" above, these two calls fix the length of a bucket name at 3 to 63
  // characters.
  EXPECT_FALSE(parse_s3_target("s3://" + std::string(64, 'a')).ok());
  EXPECT_TRUE(parse_s3_target("s3://" + std::string(63, 'a')).ok());
}

// The flag of uri_encode decides about the slash alone: true keeps it, for a key in a URL's path,
// false writes %2F, for a query value. Letters, digits and "-_.~" stay as they are, and a space
// becomes %20, never "+".
TEST(S3Target, EncodesKeysAsTheCanonicalRequestDoes) {
  EXPECT_EQ(uri_encode("download/chunks/ab-_.~", true), "download/chunks/ab-_.~");
  EXPECT_EQ(uri_encode("a b/c+d", true), "a%20b/c%2Bd");
  EXPECT_EQ(uri_encode("a b/c+d", false), "a%20b%2Fc%2Bd");
  // Encoding goes byte by byte, not by character: the two UTF-8 bytes of one letter become two
  // escapes, with upper-case hex digits.
  EXPECT_EQ(uri_encode("caf\xc3\xa9", false), "caf%C3%A9");
  const S3Target target{"games", "q r/"};
  // The key already holds the target's prefix, so object_url takes only the bucket from the
  // target; adding the prefix again would give "q%20r/q%20r/". The bucket stands in the path, not
  // in the host name.
  EXPECT_EQ(object_url("http://127.0.0.1:9", target, "q r/download/x.json"),
            "http://127.0.0.1:9/games/q%20r/download/x.json");
  // Parameters stand sorted by name, as the signature needs them, so a continuation token goes
  // before list-type rather than at the end.
  EXPECT_EQ(list_query("q r/", std::nullopt), "list-type=2&prefix=q%20r%2F");
  EXPECT_EQ(list_query("q/", std::string("1/a=b+")),
            "continuation-token=1%2Fa%3Db%2B&list-type=2&prefix=q%2F");
}

// One trailing slash is dropped, because object_url puts its own between endpoint and bucket. A
// path, a query, an empty host or a scheme other than http and https is refused.
TEST(S3Target, ChecksTheEndpoint) {
  EXPECT_EQ(check_endpoint("https://s3.eu-west-1.amazonaws.com").value(), "https://s3.eu-west-1.amazonaws.com");
  EXPECT_EQ(check_endpoint("http://127.0.0.1:4568/").value(), "http://127.0.0.1:4568");
  for (const std::string_view bad : {"ftp://host", "http://", "http://host/path", "http://host?x", "host:1"}) {
    SCOPED_TRACE(std::string(bad));
    EXPECT_FALSE(check_endpoint(bad).ok());
  }
}

TEST(S3Listing, ReadsPagesWithEntitiesAndTokens) {
  const Result<ListPage> page = parse_list_page(
      R"(<?xml version="1.0" encoding="UTF-8"?><ListBucketResult><Name>games</Name>)"
      R"(<IsTruncated>true</IsTruncated><NextContinuationToken>a&amp;b</NextContinuationToken>)"
      R"(<Contents><Key>q/a&amp;b&#233;&#x41;</Key><Size>12</Size><ETag>&quot;ABCdef&quot;</ETag></Contents>)"
      R"(<Contents><Key>q/c</Key><Size>0</Size><ETag>"00"</ETag></Contents></ListBucketResult>)");
  ASSERT_TRUE(page.ok()) << render_error(page.error());
  ASSERT_EQ(page->objects.size(), 2u);
  // Named, decimal and hexadecimal references are all decoded, 233 into the UTF-8 bytes c3 a9. The
  // expected literal is split before "A" because A is a hex digit and would otherwise be read as
  // part of the \xa9 escape.
  EXPECT_EQ(page->objects[0].key, "q/a&b\xc3\xa9" "A");
  EXPECT_EQ(page->objects[0].size, 12u);
  // The quotes around an ETag are removed after decoding and its letters lowered, so it compares
  // directly with a lower-case hex digest.
  EXPECT_EQ(page->objects[0].etag, "abcdef");
  EXPECT_EQ(page->objects[1].key, "q/c");
  EXPECT_EQ(page->next_token, "a&b");

  const Result<ListPage> last = parse_list_page("<ListBucketResult><IsTruncated>false</IsTruncated></ListBucketResult>");
  ASSERT_TRUE(last.ok());
  EXPECT_TRUE(last->objects.empty());
  EXPECT_FALSE(last->next_token.has_value());
}

// A listing is refused whole rather than read in part: another root element, a missing or
// malformed size, an unknown entity, an unclosed element. The last row says more pages follow but
// gives no token, so taking it as the end would silently lose objects.
TEST(S3Listing, RefusesWhatDoesNotRead) {
  const std::string_view rows[] = {
      "<Error><Code>AccessDenied</Code></Error>",
      "<ListBucketResult><Contents><Key>k</Key></Contents></ListBucketResult>",
      "<ListBucketResult><Contents><Key>k</Key><Size>1x</Size></Contents></ListBucketResult>",
      "<ListBucketResult><Contents><Key>k&bogus;</Key><Size>1</Size></Contents></ListBucketResult>",
      "<ListBucketResult><Contents><Key>k</Key><Size>1</Size></ListBucketResult>",
      "<ListBucketResult><IsTruncated>true</IsTruncated></ListBucketResult>",
  };
  for (const std::string_view xml : rows) {
    SCOPED_TRACE(std::string(xml));
    const Result<ListPage> page = parse_list_page(xml);
    ASSERT_FALSE(page.ok());
    EXPECT_TRUE(render_error(page.error()).starts_with("the bucket listing does not read: "));
  }
}

}  // namespace
}  // namespace quellan::site
