// The answer to S3's ListObjectsV2, one page of it: the objects under a
// prefix with their sizes and ETags, and the token for the next page. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patch/src/error.hpp"

namespace quellan::site {

struct RemoteObject {
  std::string key;   // the whole key, the prefix included
  std::uint64_t size = 0;
  std::string etag;  // without its quotes, lower-case: the MD5 in hex of a plain upload
};

struct ListPage {
  std::vector<RemoteObject> objects;
  std::optional<std::string> next_token;  // set while IsTruncated is true
};

// Reads one ListBucketResult document. XML entities in keys and ETags
// (&amp; &lt; &gt; &quot; &apos; and &#N; / &#xN;) are decoded. Errors:
// "the bucket listing does not read: {what}".
[[nodiscard]] Result<ListPage> parse_list_page(std::string_view xml);

// The raw text of the first <tag>...</tag> in `xml`, or nothing: all the
// XML these small documents (listings, error documents) need.
[[nodiscard]] std::optional<std::string_view> xml_element(std::string_view xml, std::string_view tag);

// The query of a ListObjectsV2 request, its parameters in the sorted order
// the signature's canonical form needs, each value encoded.
[[nodiscard]] std::string list_query(std::string_view prefix,
                                     const std::optional<std::string>& continuation_token);

}  // namespace quellan::site
