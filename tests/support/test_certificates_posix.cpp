#include "test_certificates.hpp"

#include <fstream>
#include <string>

#include "openssl_workdir.hpp"

namespace quellan::test {

TestCertificates::TestCertificates() : work_(std::make_unique<OpensslWorkdir>("quellan-certs")) {
  if (!work_->ok()) return;
  {
    std::ofstream extensions(dir() / "server.ext");
    extensions << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                  "basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n";
  }
  std::filesystem::create_directory(ca_directory());
  // EC keys: quick to make, and as good as RSA for a test.
  const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  work_->run("openssl req -x509 " + key + " -keyout " + shell_quoted(dir() / "ca.key") + " -out " +
      shell_quoted(ca_certificate()) +
      " -days 2 -subj '/CN=Quellan test CA'"
      " -addext 'basicConstraints=critical,CA:TRUE'"
      " -addext 'keyUsage=critical,keyCertSign,cRLSign'") &&
      work_->run("openssl req " + key + " -keyout " + shell_quoted(server_key()) + " -out " +
          shell_quoted(dir() / "server.csr") + " -subj '/CN=127.0.0.1'") &&
      work_->run("openssl x509 -req -in " + shell_quoted(dir() / "server.csr") + " -CA " +
          shell_quoted(ca_certificate()) + " -CAkey " + shell_quoted(dir() / "ca.key") +
          " -set_serial 1 -days 2 -extfile " + shell_quoted(dir() / "server.ext") + " -out " +
          shell_quoted(server_certificate())) &&
      work_->run("cp " + shell_quoted(ca_certificate()) + " " + shell_quoted(ca_directory() / "ca.pem") +
          " && openssl rehash " + shell_quoted(ca_directory()));
}

TestCertificates::~TestCertificates() = default;

bool TestCertificates::ok() const { return work_->ok(); }
const std::string& TestCertificates::error() const { return work_->error(); }
const std::filesystem::path& TestCertificates::dir() const { return work_->dir(); }
std::string TestCertificates::ca_pem() const { return read_text(ca_certificate()); }

}  // namespace quellan::test
