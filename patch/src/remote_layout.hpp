// Where the site keeps what the launcher reads. Everything lies below one
// download base, "{site URL}/download" (Site::download_base); a platform's
// manifest is at "{platform}/manifest.json", the signature of a manifest at
// "{platform}/signatures/{the manifest's hash}.sig" and every chunk, for all
// platforms alike, at "chunks/{id}" relative to it. Texts are joined as they
// are: nothing is escaped, since identifiers and hashes in chunk id form
// need no escaping in a URL path.
// Pure functions, callable from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "patch/src/error.hpp"
#include "patch/src/platform.hpp"

namespace quellan {

// The longest response body a launcher reads (after gzip decoding): a longer
// one fails without the excess ever being held in memory. A site whose
// manifest is longer cannot be updated from, so the publisher refuses it.
inline constexpr std::size_t RESPONSE_BODY_LIMIT = 10'485'760;

// The URL of one item: `base` (as Site::download_base returns it, never
// ending in "/"), one "/", then the item's relative location.
[[nodiscard]] std::string full_url(std::string_view base, std::string_view relative_location);

// "{platform identifier}/manifest.json"
[[nodiscard]] std::string manifest_location(Platform platform);

// "{platform identifier}/signatures": the folder of a platform's signatures.
[[nodiscard]] std::string signatures_location(Platform platform);

// "{platform identifier}/signatures/{manifest_hash}.sig": the signature
// (patch/src/signature/manifest_signature.hpp) of the manifest whose bytes
// hash to `manifest_hash` (chunk_id). The name follows from the manifest's
// own bytes, so a launcher asks for the signature of exactly the manifest it
// read, and a publisher can put a release's signature in place before its
// manifest: the manifest a site serves never stands beside another one's
// signature. Fails with "{text} is not a manifest hash" for anything but the
// chunk id form, which is also what keeps the name a plain file name.
[[nodiscard]] Result<std::string> signature_location(Platform platform,
                                                     std::string_view manifest_hash);

// The manifest hash a signature's file name ("{hash}.sig") holds, or
// nothing for any other name.
[[nodiscard]] std::optional<std::string_view> signed_manifest_hash(std::string_view file_name);

// "chunks/{chunk id}"
[[nodiscard]] std::string chunk_location(std::string_view chunk_id);

}  // namespace quellan
