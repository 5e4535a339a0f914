// Where the site keeps what the launcher reads. Everything lies below one
// download base, "{site URL}/download" (Site::download_base); a platform's
// manifest is at "{platform}/manifest.json" and every chunk, for all
// platforms alike, at "chunks/{id}" relative to it. Texts are joined as they
// are: nothing is escaped, since identifiers and chunk ids need no escaping
// in a URL path.
// Pure functions, callable from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// "{platform identifier}/manifest.json.sig": the manifest's signature
// (patch/src/signature/manifest_signature.hpp).
[[nodiscard]] std::string signature_location(Platform platform);

// "chunks/{chunk id}"
[[nodiscard]] std::string chunk_location(std::string_view chunk_id);

}  // namespace quellan
