/*
 * Feeds httplib from one connected socket through a small buffer. The caller sets a deadline with
 * expect_request_by before a request; read empties the buffer first and refills it through
 * wait_for_bytes. A refill that waits in vain sets late_, which the write side checks as well.
 */
#include "request_stream.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "serve_system.hpp"

namespace quellan::site {

// The deadline starts at the present moment, so nothing can be read until expect_request_by moves
// it.
RequestStream::RequestStream(socket_t socket, std::chrono::milliseconds write_timeout)
    : socket_(socket), write_timeout_(write_timeout), deadline_(Clock::now()) {}

// Past the deadline nothing more is read, even bytes already there: a
// client that never ends its headers is cut off as one that sends them
// slowly.
bool RequestStream::wait_for_bytes() const {
  const Clock::time_point now = Clock::now();
  // Rounded up, so that a last 0.4 ms becomes a wait of 1 ms, not of 0.
  return !late_ && now < deadline_ &&
         wait_for_socket(socket_, SocketWait::Read,
                         std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now));
}

bool RequestStream::is_readable() const {
  return received_start_ < received_end_ || wait_for_bytes();
}

bool RequestStream::is_writable() const {
  return !late_ && wait_for_socket(socket_, SocketWait::Write, write_timeout_);
}

ssize_t RequestStream::read(char* into, std::size_t size) {
  if (received_start_ == received_end_) {
    if (!wait_for_bytes()) {
      late_ = true;
      return -1;
    }
    const ssize_t got = httplib::detail::read_socket(socket_, received_.data(), received_.size(), 0);
    // An end of stream (0) or a socket error goes to the library as it is and does not set late_.
    if (got <= 0) return got;
    received_start_ = 0;
    received_end_ = static_cast<std::size_t>(got);
  }
  const std::size_t count = std::min(size, received_end_ - received_start_);
  std::memcpy(into, received_.data() + received_start_, count);
  received_start_ += count;
  return static_cast<ssize_t>(count);
}

ssize_t RequestStream::write(const char* bytes, std::size_t size) {
  if (!is_writable()) return -1;
  return httplib::detail::send_socket(socket_, bytes, size, CPPHTTPLIB_SEND_FLAGS);
}

void RequestStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  ip.clear();
  port = 0;
}

void RequestStream::get_local_ip_and_port(std::string& ip, int& port) const {
  ip.clear();
  port = 0;
}

}  // namespace quellan::site
