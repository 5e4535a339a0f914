#include "bad_certificates.hpp"

#include <chrono>
#include <fstream>

#include "openssl_workdir.hpp"

namespace quellan::testing {

namespace {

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

constexpr const char* SERVER_EXTENSIONS =
    "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
    "basicConstraints=CA:FALSE\n"
    "extendedKeyUsage=serverAuth\n";

}  // namespace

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

BadCertificates::~BadCertificates() = default;

bool BadCertificates::ok() const { return work_->ok(); }
const std::string& BadCertificates::error() const { return work_->error(); }
const std::filesystem::path& BadCertificates::dir() const { return work_->dir(); }
std::string BadCertificates::ca_pem() const { return test::read_text(dir() / "ca.pem"); }

TlsServer::TlsServer(const std::filesystem::path& certificate, const std::filesystem::path& key)
    : server_(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str())) {
  server_->Get(".*",
               [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return;
  listener_ = std::thread([this] { server_->listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TlsServer::~TlsServer() {
  server_->stop();
  if (listener_.joinable()) listener_.join();
}

std::string TlsServer::url() const { return "https://127.0.0.1:" + std::to_string(port_); }

}  // namespace quellan::testing
