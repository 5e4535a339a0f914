// What the simulator reads of the plain HTTP/1.1 passing through it, to reset
// a chosen request's connection halfway through its response body. It
// understands just what a static site's server sends a downloader: requests
// without bodies (each ends at its blank line) and responses whose bodies
// have a Content-Length. Over TLS it sees no request at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace linksim {

// Counts the requests a client sends on one connection: the blank lines
// ending their heads, found across reads.
class RequestCounter {
 public:
  // How many request heads end in these bytes.
  std::uint64_t feed(std::string_view bytes);

 private:
  std::string tail_;  // the last three bytes seen
};

// Follows the responses on one connection, in order, and says where the
// one asked for is to be cut.
class ResponseCutter {
 public:
  // Cut the response with this ordinal on the connection (1 = first).
  void cut_response(std::uint64_t ordinal) { cut_ordinal_ = ordinal; }

  // Reads the next bytes of the response stream; returns how many of them
  // pass before the cut when the cut falls in them. Once it cannot follow
  // the stream (no Content-Length) it never cuts.
  std::optional<std::size_t> feed(std::string_view bytes);

 private:
  std::uint64_t cut_ordinal_ = 0;
  std::uint64_t ordinal_ = 1;   // of the response being read
  bool in_head_ = true;
  std::string head_;
  std::uint64_t body_left_ = 0;
  std::uint64_t cut_after_ = 0;  // body bytes left when the cut comes
  bool lost_ = false;
};

}  // namespace linksim
