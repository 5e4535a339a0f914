// The test server's HTTPS and gzip answers, POSIX only: the Windows build's
// cpp-httplib has no OpenSSL, and its curl no zlib (so it cannot decode gzip).
#include <zlib.h>

#include "test_certificates.hpp"
#include "test_http_server.hpp"

namespace quellan::test {
namespace {

constexpr const char* OCTET_STREAM = "application/octet-stream";

}  // namespace

TestHttpServer::TestHttpServer(const TestCertificates& certificates)
    : TestHttpServer(certificates.server_certificate(), certificates.server_key()) {}

TestHttpServer::TestHttpServer(const std::filesystem::path& certificate, const std::filesystem::path& key)
    : server_(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str())), scheme_("https") {
  start();
}

void TestHttpServer::answer_gzip(std::string path, std::string_view body) {
  answer(std::move(path), [compressed = gzip_compress(body)](const httplib::Request&,
                                                             httplib::Response& response) {
    response.set_header("Content-Encoding", "gzip");
    response.set_content(compressed, OCTET_STREAM);
  });
}

std::string gzip_compress(std::string_view bytes) {
  z_stream stream{};
  // 15 window bits + 16: a gzip wrapper instead of zlib's.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return {};
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace quellan::test
