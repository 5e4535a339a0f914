// The stream BoundedServer reads requests from and writes answers to: one
// connected socket, read against a deadline that holds for a whole request
// however its bytes trickle in, and written with a timeout for each piece.
// Once a read misses the deadline the stream is dead: every later read and
// write fails, so the late request gets no answer.
#pragma once

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

namespace quellan::site {

class RequestStream final : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  // `socket` stays owned by the caller.
  RequestStream(socket_t socket, std::chrono::milliseconds write_timeout);

  // The deadline of the request to be read next.
  void expect_request_by(Clock::time_point deadline) { deadline_ = deadline; }
  // Whether a read missed the deadline.
  [[nodiscard]] bool late() const { return late_; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* into, std::size_t size) override;
  ssize_t write(const char* bytes, std::size_t size) override;
  // Not known: nothing served here depends on the client's address.
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return socket_; }

 private:
  // Whether bytes arrived before the deadline.
  [[nodiscard]] bool wait_for_bytes() const;

  socket_t socket_;
  std::chrono::milliseconds write_timeout_;
  Clock::time_point deadline_;
  bool late_ = false;
  // Bytes received and not yet read: the library reads a request's head one
  // byte at a time.
  std::array<char, 4096> received_{};
  std::size_t received_start_ = 0;
  std::size_t received_end_ = 0;
};

}  // namespace quellan::site
