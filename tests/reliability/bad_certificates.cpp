#include "bad_certificates.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quellan::testing {

namespace {

// For a shell command line (our temporary paths hold no quote).
std::string quoted(const std::filesystem::path& path) {
  std::string text(1, '\'');
  text += path.string();
  text += '\'';
  return text;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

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

BadCertificates::BadCertificates() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quellan-bad-certs-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = "cannot make a temporary directory";
    return;
  }
  dir_ = pattern;
  write_text(dir_ / "ca.cnf", CA_CONFIG);
  write_text(dir_ / "server.ext", SERVER_EXTENSIONS);
  write_text(dir_ / "index.txt", "");
  write_text(dir_ / "serial", "01\n");
  const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  // `openssl ca` takes explicit validity dates, which `openssl x509` (3.0)
  // cannot: it is the one way to make a certificate that has already expired.
  run("cd " + quoted(dir_) + " && openssl req -x509 " + key + " -keyout " +
      quoted(self_signed_key()) + " -out " + quoted(self_signed()) +
      " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1") &&
      run("cd " + quoted(dir_) + " && openssl req -x509 " + key +
          " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Quellan expiry test CA'"
          " -addext 'basicConstraints=critical,CA:TRUE'"
          " -addext 'keyUsage=critical,keyCertSign,cRLSign'") &&
      run("cd " + quoted(dir_) + " && openssl req " + key + " -keyout " + quoted(expired_key()) +
          " -out expired.csr -subj /CN=127.0.0.1") &&
      run("cd " + quoted(dir_) +
          " && openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr"
          " -out " +
          quoted(expired()) +
          " -startdate 20200101000000Z -enddate 20200102000000Z -extfile server.ext -notext");
}

BadCertificates::~BadCertificates() {
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::string BadCertificates::ca_pem() const { return read_text(dir_ / "ca.pem"); }

bool BadCertificates::run(const std::string& command) {
  const auto log = dir_ / "openssl.log";
  if (std::system((command + " >" + quoted(log) + " 2>&1").c_str()) == 0) return true;
  error_ = "failed: " + command + "\n" + read_text(log);
  return false;
}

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
