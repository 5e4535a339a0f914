// TestCertificates: a throwaway certificate authority and a server
// certificate it signed (for 127.0.0.1 and localhost), made with the
// `openssl` command in a temporary directory that is removed afterwards.
// Nothing public trusts them: a client accepts the server only when it is
// handed ca_pem().
#pragma once

#include <filesystem>
#include <string>

namespace quellan::test {

class TestCertificates {
 public:
  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  // False when the openssl command failed; error() then says why.
  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }

  [[nodiscard]] std::string ca_pem() const;
  [[nodiscard]] std::filesystem::path ca_certificate() const { return dir_ / "ca.pem"; }
  // A directory holding only the CA, under the hashed name OpenSSL looks up.
  [[nodiscard]] std::filesystem::path ca_directory() const { return dir_ / "ca-dir"; }
  [[nodiscard]] std::filesystem::path server_certificate() const { return dir_ / "server.pem"; }
  [[nodiscard]] std::filesystem::path server_key() const { return dir_ / "server.key"; }

 private:
  bool run(const std::string& command);

  std::filesystem::path dir_;
  std::string error_;
};

}  // namespace quellan::test
