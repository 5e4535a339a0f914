/*
 * Builds two certificate and key pairs by running openssl in a working directory that the object
 * owns. The constructor does all the work, and the accessors only read the outcome or files from
 * that directory. Check ok() before using a path or ca_pem(), since a failed step leaves later
 * files unmade.
 */
#include "bad_certificates.hpp"

#include <fstream>

#include "openssl_workdir.hpp"

namespace quellan::testing {

namespace {

// The temporary stream closes at the end of the statement, so the text is on file before openssl
// reads it.
void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// `openssl ca` needs a configuration; this one signs whatever it is given.
constexpr const char* CA_CONFIG = R"([ ca ]
default_ca = test_ca
[ test_ca ]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any_subject
unique_subject = no
[ any_subject ]
commonName = supplied
)";

// Added at signing through -extfile, as the request carries no extensions. The names match a local
// server, which leaves expiry as the reason to refuse.
constexpr const char* SERVER_EXTENSIONS =
    "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
    "basicConstraints=CA:FALSE\n"
    "extendedKeyUsage=serverAuth\n";

}  // namespace

// The && chain stops at the first failure, because signing needs the authority's key and
// certificate and the request made before it. Each command changes directory first, so relative
// names such as ca.key and index.txt resolve there.
BadCertificates::BadCertificates() : work_(std::make_unique<test::OpensslWorkdir>("quellan-bad-certs")) {
  if (!work_->ok()) return;
  write_text(dir() / "ca.cnf", CA_CONFIG);
  write_text(dir() / "server.ext", SERVER_EXTENSIONS);
  write_text(dir() / "index.txt", "");
  write_text(dir() / "serial", "01\n");
  const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  // `openssl ca` takes explicit validity dates, which `openssl x509` (3.0)
  // cannot: it is the one way to make a certificate that has already expired.
  work_->run("cd " + test::shell_quoted(dir()) + " && openssl req -x509 " + key + " -keyout " +
      test::shell_quoted(self_signed_key()) + " -out " + test::shell_quoted(self_signed()) +
      " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1") &&
      work_->run("cd " + test::shell_quoted(dir()) + " && openssl req -x509 " + key +
          " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Quellan expiry test CA'"
          " -addext 'basicConstraints=critical,CA:TRUE'"
          " -addext 'keyUsage=critical,keyCertSign,cRLSign'") &&
      work_->run("cd " + test::shell_quoted(dir()) + " && openssl req " + key + " -keyout " + test::shell_quoted(expired_key()) +
          " -out expired.csr -subj /CN=127.0.0.1") &&
      work_->run("cd " + test::shell_quoted(dir()) +
          " && openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr"
          " -out " +
          test::shell_quoted(expired()) +
          " -startdate 20200101000000Z -enddate 20200102000000Z -extfile server.ext -notext");
}

// Defined here because the header only forward-declares OpensslWorkdir, and unique_ptr needs the
// complete type to delete it.
BadCertificates::~BadCertificates() = default;

bool BadCertificates::ok() const { return work_->ok(); }
const std::string& BadCertificates::error() const { return work_->error(); }
const std::filesystem::path& BadCertificates::dir() const { return work_->dir(); }
std::string BadCertificates::ca_pem() const { return test::read_text(dir() / "ca.pem"); }

}  // namespace quellan::testing
