/*
 * Turns a URL into a whole body in memory or a worded failure, driving one libcurl easy handle per
 * request. The constructor gathers the settings in a State, and the pool applies them through
 * configure() when it makes a handle. get() then points the handle's callbacks at a Request on its
 * own stack and blocks in curl_easy_perform, during which the callbacks feed headers, body bytes
 * and progress to that request's Transfer. The Transfer decides when to stop; a callback can only
 * tell curl to abort, so the reason is read back from transfer.stop before curl's own code counts.
 */
#include "install/http_client.hpp"

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "install/http_failure_text.hpp"
#include "install/http_handle_pool.hpp"
#include "install/http_proxy.hpp"
#include "install/http_tls_options.hpp"
#include "install/http_transfer.hpp"
#include "install/http_transience.hpp"
#include "install/http_url_check.hpp"
#include "install/http_url_parts.hpp"

// The ca-certificates bundle, linked into the program at build time.
extern "C" const unsigned char quellan_ca_bundle[];
// Marks one past the last byte: the bundle's length comes from the distance between the two
// symbols, so no terminating zero is needed.
extern "C" const unsigned char quellan_ca_bundle_end[];

namespace quellan {
namespace {

using Clock = Transfer::Clock;

constexpr long TRANSFER_BUFFER_SIZE = 131'072;
// curl does not reuse a connection that has idled longer than this; a request after such a pause
// opens a new one.
constexpr long MAX_IDLE_SECONDS = 15;

// failure_text() adds this constant to its byte count for a refused line, so a curl with another
// limit must stop the build instead of yielding a wrong number.
static_assert(CURL_MAX_HTTP_HEADER == CURL_HEADER_LINE_LIMIT,
              "the failure text assumes curl's longest header line");

// curl_global_init is not safe to race with other curl calls on every
// platform, so it runs once, from the first client made (before any thread
// of a run uses it), and is never undone.
CURLcode init_curl_once() {
  // A second client built at the same moment waits in call_once for the first one's result. The
  // result is kept, so a failed start is not tried again: later clients get the same code.
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

// One request on one easy handle, as its callbacks see it.
struct Request {
  // The transfer receives the current time as its start, so a Request is made just before the
  // request runs, not ahead of time.
  Request(CURL* easy_handle, std::chrono::milliseconds stall_timeout)
      : handle(easy_handle), transfer(stall_timeout, Clock::now()) {}

  CURL* handle;
  Transfer transfer;
  // Zeroed, because curl may fail without writing here: a first byte of '\0' then sends
  // curl_failure() to the general text for the code.
  std::array<char, CURL_ERROR_SIZE> error_text{};
};

// Returning anything but the line's length makes curl abort, so 0 refuses the line. curl also
// calls this for the heads of redirects it follows, not just for the final response.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& request = *static_cast<Request*>(user);
  const std::size_t length = size * count;
  return request.transfer.take_header_line({data, length}, Clock::now()) ? length : 0;
}

// curl reports -1 when the server announced no length, and that value is passed on as it is;
// nullopt means the query itself failed. For a gzip response this is the encoded length, while
// on_body_data receives decoded bytes.
std::optional<std::int64_t> announced_length(CURL* handle) {
  curl_off_t announced = -1;
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(announced);
}

// The announced length is looked up only while no body byte is stored yet; later pieces pass
// nullopt. As with headers, returning less than the piece's length aborts the transfer.
std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto& request = *static_cast<Request*>(user);
  const std::size_t length = size * count;
  std::optional<std::int64_t> announced;
  if (request.transfer.body.empty()) announced = announced_length(request.handle);
  return request.transfer.take_body({data, length}, announced, Clock::now()) ? length : 0;
}

// Called by curl at least about once a second while a transfer runs, so a
// stall is noticed within a second of its time-out.
int on_progress(void* user, curl_off_t /*download_total*/, curl_off_t downloaded,
                curl_off_t /*upload_total*/, curl_off_t /*uploaded*/) {
  auto& request = *static_cast<Request*>(user);
  // A non-zero return makes curl abort the transfer.
  return request.transfer.check_progress(static_cast<std::int64_t>(downloaded), Clock::now()) ? 0 : 1;
}

// Aborts asked for by the callbacks come back as curl's write or callback errors and fall to
// Other. That does not affect the text, since failure_text() looks at transfer.stop first.
CurlFailureKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return CurlFailureKind::UnsupportedProtocol;
    case CURLE_URL_MALFORMAT:
      return CurlFailureKind::MalformedUrl;
    case CURLE_TOO_MANY_REDIRECTS:
      return CurlFailureKind::TooManyRedirects;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return CurlFailureKind::HostNotFound;
    case CURLE_COULDNT_CONNECT:
      return CurlFailureKind::ConnectFailed;
    case CURLE_OPERATION_TIMEDOUT:
      return CurlFailureKind::TimedOut;
    case CURLE_PROXY:
      return CurlFailureKind::Proxy;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
      return CurlFailureKind::Io;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2_STREAM:
      return CurlFailureKind::StreamReset;
    case CURLE_HTTP2:
    case CURLE_HTTP3:
    case CURLE_RANGE_ERROR:
      return CurlFailureKind::Protocol;
    case CURLE_BAD_CONTENT_ENCODING:
      return CurlFailureKind::BadContentEncoding;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return CurlFailureKind::Tls;
    case CURLE_OUT_OF_MEMORY:
      return CurlFailureKind::OutOfMemory;
    default:
      return CurlFailureKind::Other;
  }
}

// What curl says about a failed request, as plain values.
CurlFailure curl_failure(CURLcode code, const Request& request) {
  // Reads the handle, so it must run before the handle goes back to the pool. The detail is copied
  // into a string and so outlives the error buffer. When curl succeeded but the transfer had
  // stopped itself, the detail is meaningless and failure_text() does not use it.
  CurlFailure failure;
  failure.kind = kind_of(code);
  failure.detail =
      request.error_text[0] != '\0' ? request.error_text.data() : curl_easy_strerror(code);
  curl_easy_getinfo(request.handle, CURLINFO_HTTP_CONNECTCODE, &failure.proxy_status);
  return failure;
}

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

// Lives on the heap behind state_, so its address survives a move of the HttpClient. That matters
// because the pool's configure callback refers to this object, and the handles point at
// request_headers and the bytes of trusted_roots without copying them. Neither may change once a
// handle has been configured.
struct HttpClient::State {
  HttpClientOptions options;
  CURLcode init_result = CURLE_OK;
  ProxySettings proxy;
  std::string user_agent;
  std::string trusted_roots;  // PEM: the compiled-in bundle, then the extra root
  std::unique_ptr<curl_slist, SlistFree> request_headers;
  // Declared last, so its handles go before the settings they point at.
  std::optional<HttpHandlePool> pool;

  explicit State(HttpClientOptions client_options) : options(std::move(client_options)) {}

  // Every fixed setting of a new easy handle; the per-request ones are set
  // in get().
  void configure(CURL* handle) const {
    // The struct can be a local, since curl keeps its own copy of it; only the certificate bytes
    // are borrowed.
    curl_blob roots{};
    roots.data = const_cast<char*>(trusted_roots.data());  // NOLINT: curl only reads it
    roots.len = trusted_roots.size();
    roots.flags = CURL_BLOB_NOCOPY;  // lives as long as this state

    // Without this, curl may use signals for time-outs during name resolution, which does not work
    // in a program with several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    // HTTP/2 where TLS's ALPN agrees on it, HTTP/1.1 otherwise (plain http).
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, request_headers.get());
    // Naming an encoding also makes curl decode it, so on_body_data sees plain bytes.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, TRANSFER_BUFFER_SIZE);
    curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, KEPT_CONNECTIONS);
    curl_easy_setopt(handle, CURLOPT_MAXAGE_CONN, MAX_IDLE_SECONDS);
    // Zero would select curl's default of 300 seconds, not an unlimited wait. No limit is set here
    // on the whole request; after connecting, on_progress ends the ones that stall or crawl.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connect_timeout.count()));

    // TLS: 1.2 or newer, verified against our roots only. Clearing CAINFO and
    // CAPATH keeps curl from also loading the system's default locations.
    const long tls_versions = static_cast<long>(CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, tls_versions);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate match the host name.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &roots);
    // An https proxy has a TLS session of its own, which curl configures through separate options,
    // so the rules above are repeated for it.
    curl_easy_setopt(handle, CURLOPT_PROXY_SSLVERSION, tls_versions);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_PROXY_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_PROXY_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_PROXY_CAINFO_BLOB, &roots);
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, tls_options());
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_OPTIONS, tls_options());

    // Both are always set, empty or not: curl would otherwise read the
    // environment itself, at every request and in its own order.
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
    // Keeps the proxy's reply to CONNECT away from on_header_line, so it is not taken for the
    // response head.
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header_line);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body_data);
    // Progress calls are off by default in curl; without this line on_progress would not run and a
    // stall would go unnoticed.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
  }
};

HttpClient::HttpClient(HttpClientOptions options)
    : state_(std::make_unique<State>(std::move(options))) {
  // Failures here are stored, not thrown: get() reports a bad init_result, a missing header list
  // or a pool that is not ready. curl is initialised first, before the calls that use it.
  State& state = *state_;
  state.init_result = init_curl_once();
  state.proxy = choose_proxy(process_environment_variable, [](const std::string& proxy_url) {
    return split_url(proxy_url, SchemeRule::Any);
  });
  state.user_agent = std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version;
  state.trusted_roots.assign(reinterpret_cast<const char*>(quellan_ca_bundle),
                             reinterpret_cast<const char*>(quellan_ca_bundle_end));
  if (!state.options.extra_ca_pem.empty()) {
    // A PEM block has to begin on a line of its own, whether or not the bundle ends in a newline.
    state.trusted_roots += '\n';
    state.trusted_roots += state.options.extra_ca_pem;
  }
  state.request_headers.reset(curl_slist_append(nullptr, "Accept: */*"));
  state.pool.emplace([&state](CURL* handle) { state.configure(handle); });
}

// Defaulted here and not in the header, where State is still incomplete. A moved-from client has
// no State, so it may only be assigned to or destroyed.
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

// Checks that need no handle come first, so their early returns have nothing to give back. Once
// take() succeeds, the path runs straight down to give_back().
std::variant<HttpBody, HttpFailure> HttpClient::get(const std::string& url) const {
  State& state = *state_;
  if (state.init_result != CURLE_OK) {
    return HttpFailure{false, std::string("other: ") + curl_easy_strerror(state.init_result)};
  }
  if (!state.pool->ready() || state.request_headers == nullptr) {
    return HttpFailure{false, "other: out of memory"};
  }
  if (state.proxy.invalid) return HttpFailure{false, "invalid proxy url"};
  const UrlParts parts = split_url(url, SchemeRule::CurlSupported);
  if (auto failure = request_url_failure(parts)) return HttpFailure{false, std::move(*failure)};

  CURL* handle = state.pool->take();
  if (handle == nullptr) return HttpFailure{false, "other: out of memory"};

  Request request(handle, state.options.stall_timeout);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // Depends on this request's URL, so it is set each time: a reused handle would otherwise keep
  // the previous request's schemes.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, redirect_schemes(parts));
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, request.error_text.data());
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &request);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &request);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &request);
  const CURLcode code = curl_easy_perform(handle);

  std::variant<HttpBody, HttpFailure> outcome;
  // Both tests are needed. curl alone would count a 404 as success, and a callback handed zero
  // bytes cannot signal a refusal by returning 0.
  if (code == CURLE_OK && request.transfer.stop == TransferStop::None) {
    outcome = std::move(request.transfer.body);
  } else {
    const CurlFailure curl = curl_failure(code, request);
    HttpFailure failure{request.transfer.head_accepted, failure_text(request.transfer, curl),
                        transience(request.transfer, curl)};
    if (request.transfer.retry_after_seconds) {
      failure.retry_after = std::chrono::seconds(*request.transfer.retry_after_seconds);
    }
    outcome = std::move(failure);
  }
  // The handle idles without pointers into this finished request.
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
  // Comes last, because another thread may take the handle as soon as it is in the pool.
  state.pool->give_back(handle);
  return outcome;
}

}  // namespace quellan
