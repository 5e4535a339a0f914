// Server certificates that a client must refuse, made with the `openssl`
// command in a temporary directory that is removed afterwards:
//  - self-signed: a certificate for 127.0.0.1 signed by its own key;
//  - expired: a certificate for 127.0.0.1 signed by a test authority (whose
//    root ca_pem() gives, so a client can trust it), valid only for one day
//    in January 2020.
// TestHttpServer serves with either of them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace quellan::test {
class OpensslWorkdir;
}

namespace quellan::testing {

class BadCertificates {
 public:
  BadCertificates();
  ~BadCertificates();
  BadCertificates(const BadCertificates&) = delete;
  BadCertificates& operator=(const BadCertificates&) = delete;

  // False when openssl failed; error() says why.
  [[nodiscard]] bool ok() const;
  [[nodiscard]] const std::string& error() const;

  [[nodiscard]] std::string ca_pem() const;
  [[nodiscard]] std::filesystem::path self_signed() const { return dir() / "self-signed.pem"; }
  [[nodiscard]] std::filesystem::path self_signed_key() const { return dir() / "self-signed.key"; }
  [[nodiscard]] std::filesystem::path expired() const { return dir() / "expired.pem"; }
  [[nodiscard]] std::filesystem::path expired_key() const { return dir() / "expired.key"; }

 private:
  [[nodiscard]] const std::filesystem::path& dir() const;
  std::unique_ptr<test::OpensslWorkdir> work_;
};

}  // namespace quellan::testing
