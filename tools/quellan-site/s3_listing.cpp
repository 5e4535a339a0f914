/*
 * Reads S3's XML listing pages by plain text search and builds the query that asks for them.
 * parse_list_page cuts out each Contents block, and parse_object takes its fields with xml_element
 * and decodes them. A page's next_token goes back into list_query to fetch the page after it.
 */
#include "s3_listing.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "s3_target.hpp"

namespace quellan::site {

namespace {

EngineError unreadable(std::string_view what) {
  return EngineError::message("the bucket listing does not read: {}", {what});
}

// Appends the UTF-8 form of `code`.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

// Turns "a&amp;b" into "a&b" in a single pass, so the text an entity yields is not decoded again.
// An unknown name or a missing ";" refuses the whole text rather than pass on a wrong key.
std::optional<std::string> decode_entities(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] != '&') {
      out += text[at++];
      continue;
    }
    const std::size_t end = text.find(';', at);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view name = text.substr(at + 1, end - at - 1);
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name.starts_with('#') && name.size() > 1) {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      // from_chars takes no "x" prefix, so it is skipped here: "#x41" leaves "41", read in base 16
      // as 65, the letter A.
      const std::string_view digits = name.substr(hex ? 2 : 1);
      std::uint32_t code = 0;
      const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      // The digits must be used up to the last one: "12z" stops early and is refused, as are an
      // empty number, one too large for 32 bits and the code 0.
      if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || code == 0 ||
          code > 0x10ffff) {
        return std::nullopt;
      }
      append_utf8(out, code);
    } else {
      return std::nullopt;
    }
    at = end + 1;
  }
  return out;
}

Result<RemoteObject> parse_object(std::string_view contents) {
  const auto key = xml_element(contents, "Key");
  const auto size = xml_element(contents, "Size");
  const auto etag = xml_element(contents, "ETag");
  if (!key || !size) return unreadable("an object without Key or Size");
  RemoteObject object;
  const auto decoded_key = decode_entities(*key);
  if (!decoded_key || decoded_key->empty()) return unreadable("a key that does not decode");
  object.key = *decoded_key;
  const auto [ptr, ec] = std::from_chars(size->data(), size->data() + size->size(), object.size);
  // A number beyond 64 bits sets ec, so it is refused too and not cut down.
  if (size->empty() || ec != std::errc() || ptr != size->data() + size->size()) {
    return unreadable("a Size that is no number");
  }
  // The ETag is optional: when it is missing or does not decode, the field stays empty and the
  // object is still listed. Otherwise the quotes go and "AB12" becomes "ab12", so that hashes
  // compare as plain text.
  if (etag) {
    std::string text = decode_entities(*etag).value_or("");
    std::erase(text, '"');
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    object.etag = std::move(text);
  }
  return object;
}

}  // namespace

// Matches the tag exactly, so an element with attributes is not found. In "<Size>12</Size>" the
// text starts at 6 and the closing tag at 8, which gives "12". The result points into `xml`, which
// must outlive it, and its entities are still encoded.
std::optional<std::string_view> xml_element(std::string_view xml, std::string_view tag) {
  // (built by appending: GCC 12 warns falsely on "<" + std::string(tag))
  std::string open = "<";
  open += tag;
  open += '>';
  std::string close = "</";
  close += tag;
  close += '>';
  const std::size_t start = xml.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t end = xml.find(close, start + open.size());
  if (end == std::string_view::npos) return std::nullopt;
  return xml.substr(start + open.size(), end - start - open.size());
}

Result<ListPage> parse_list_page(std::string_view xml) {
  // Searched without the closing ">", since the root element usually carries a namespace
  // attribute.
  if (xml.find("<ListBucketResult") == std::string_view::npos) return unreadable("no ListBucketResult");
  ListPage page;
  std::size_t at = 0;
  while (true) {
    const std::size_t start = xml.find("<Contents>", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = xml.find("</Contents>", start);
    if (end == std::string_view::npos) return unreadable("an unclosed Contents");
    Result<RemoteObject> object = parse_object(xml.substr(start, end - start));
    if (!object) return std::move(object).error();
    page.objects.push_back(std::move(object).value());
    // Going on from the closing tag is enough, as "</Contents>" does not match "<Contents>".
    at = end;
  }
  // Without IsTruncated the page counts as the last. A truncated page must bring a token, or the
  // caller would take a partial listing for a complete one.
  if (xml_element(xml, "IsTruncated").value_or("false") == "true") {
    const auto token = xml_element(xml, "NextContinuationToken");
    if (!token || token->empty()) return unreadable("a truncated listing without NextContinuationToken");
    const auto decoded = decode_entities(*token);
    if (!decoded) return unreadable("a NextContinuationToken that does not decode");
    page.next_token = *decoded;
  }
  return page;
}

// Slashes are encoded as well: the prefix "builds/" gives "list-type=2&prefix=builds%2F". A
// continuation token goes in front, where the sorted order puts it.
std::string list_query(std::string_view prefix, const std::optional<std::string>& continuation_token) {
  std::string query;
  if (continuation_token) query += "continuation-token=" + uri_encode(*continuation_token, false) + "&";
  query += "list-type=2&prefix=" + uri_encode(prefix, false);
  return query;
}

}  // namespace quellan::site
