#include "test_certificates.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace quellan::test {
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

}  // namespace

TestCertificates::TestCertificates() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quellan-certs-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "cannot make a temporary directory";
    return;
  }
  dir_ = pattern;
  {
    std::ofstream extensions(dir_ / "server.ext");
    extensions << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                  "basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n";
  }
  std::filesystem::create_directory(ca_directory());
  // EC keys: quick to make, and as good as RSA for a test.
  const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  run("openssl req -x509 " + key + " -keyout " + quoted(dir_ / "ca.key") + " -out " +
      quoted(ca_certificate()) +
      " -days 2 -subj '/CN=Quellan test CA'"
      " -addext 'basicConstraints=critical,CA:TRUE'"
      " -addext 'keyUsage=critical,keyCertSign,cRLSign'") &&
      run("openssl req " + key + " -keyout " + quoted(server_key()) + " -out " +
          quoted(dir_ / "server.csr") + " -subj '/CN=127.0.0.1'") &&
      run("openssl x509 -req -in " + quoted(dir_ / "server.csr") + " -CA " +
          quoted(ca_certificate()) + " -CAkey " + quoted(dir_ / "ca.key") +
          " -set_serial 1 -days 2 -extfile " + quoted(dir_ / "server.ext") + " -out " +
          quoted(server_certificate())) &&
      run("cp " + quoted(ca_certificate()) + " " + quoted(ca_directory() / "ca.pem") +
          " && openssl rehash " + quoted(ca_directory()));
}

TestCertificates::~TestCertificates() {
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::string TestCertificates::ca_pem() const { return read_text(ca_certificate()); }

bool TestCertificates::run(const std::string& command) {
  const auto log = dir_ / "openssl.log";
  const int status = std::system((command + " >" + quoted(log) + " 2>&1").c_str());
  if (status == 0) return true;
  error_ = "failed: " + command + "\n" + read_text(log);
  return false;
}

}  // namespace quellan::test
