// TestCertificates: a throwaway certificate authority and a server
// certificate it signed (for 127.0.0.1 and localhost), made with the
// `openssl` command in a temporary directory that is removed afterwards.
// Nothing public trusts them: a client accepts the server only when it is
// handed ca_pem().
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace quellan::test {

class OpensslWorkdir;

class TestCertificates {
 public:
  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  // False when the openssl command failed; error() then says why.
  [[nodiscard]] bool ok() const;
  [[nodiscard]] const std::string& error() const;

  [[nodiscard]] std::string ca_pem() const;
  [[nodiscard]] std::filesystem::path ca_certificate() const { return dir() / "ca.pem"; }
  // A directory holding only the CA, under the hashed name OpenSSL looks up.
  [[nodiscard]] std::filesystem::path ca_directory() const { return dir() / "ca-dir"; }
  [[nodiscard]] std::filesystem::path server_certificate() const { return dir() / "server.pem"; }
  [[nodiscard]] std::filesystem::path server_key() const { return dir() / "server.key"; }

 private:
  [[nodiscard]] const std::filesystem::path& dir() const;
  std::unique_ptr<OpensslWorkdir> work_;
};

}  // namespace quellan::test
