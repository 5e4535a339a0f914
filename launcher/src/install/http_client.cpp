#include "install/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "patch/src/error.hpp"

// The ca-certificates bundle, linked into the program at build time.
extern "C" const unsigned char quellan_ca_bundle[];
extern "C" const unsigned char quellan_ca_bundle_end[];

namespace quellan {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long TRANSFER_BUFFER_SIZE = 131'072;
constexpr long MAX_CACHED_CONNECTIONS = 10;
constexpr long MAX_IDLE_SECONDS = 15;

// curl_global_init is not safe to race with other curl calls on every
// platform, so it runs once, from the first client made (before any thread
// of a run uses it), and is never undone.
CURLcode init_curl_once() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// ---------------------------------------------------------------- proxy

// The proxy every request goes through, chosen once from the environment.
// Unlike curl's own lookup, the variables are tried in one fixed order for
// every scheme, and a variable that is set but unusable is an error rather
// than silently skipped, so a misconfigured proxy never means going direct.
struct ProxySettings {
  std::string url;       // empty: connect directly
  std::string no_proxy;  // comma-separated hosts that bypass the proxy
  bool invalid = false;  // the chosen variable holds no usable proxy URL
};

const char* first_set_variable(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

bool is_usable_proxy_url(std::string_view text) {
  // curl reads a proxy without a scheme as an http proxy.
  std::string with_scheme(text);
  if (text.find("://") == std::string_view::npos) with_scheme = "http://" + with_scheme;

  CURLU* url = curl_url();
  if (url == nullptr) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  bool usable =
      curl_url_set(url, CURLUPART_URL, with_scheme.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && *host != '\0';
  if (usable) {
    const std::string_view name(scheme);
    usable = name == "http" || name == "https" || name == "socks4" || name == "socks4a" ||
             name == "socks5" || name == "socks5h";
  }
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(url);
  return usable;
}

ProxySettings proxy_from_environment() {
  ProxySettings proxy;
  const char* url = first_set_variable(
      {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"});
  if (url == nullptr) return proxy;
  if (!is_usable_proxy_url(url)) {
    proxy.invalid = true;
    return proxy;
  }
  proxy.url = url;
  if (const char* bypass = first_set_variable({"NO_PROXY", "no_proxy"})) proxy.no_proxy = bypass;
  return proxy;
}

// ------------------------------------------------------------- transfer

// Why one of our callbacks stopped a transfer.
enum class Stop { None, HeadTooLarge, FailureStatus, BodyTooLarge, Stalled, TooSlow };

// The state of one request, seen by the callbacks of its easy handle.
struct Transfer {
  Transfer(CURL* easy_handle, std::chrono::milliseconds stall)
      : handle(easy_handle), stall_timeout(stall) {}

  CURL* handle;
  std::chrono::milliseconds stall_timeout;
  Clock::time_point last_activity = Clock::now();
  curl_off_t bytes_received = 0;
  // The transfer-rate check: head and body bytes seen so far (curl counts a
  // body again from 0 after each redirect, `last_downloaded` is its last
  // count), and where the current window of one stall time-out began (the
  // first window at the first byte, so a slow connection or a slow first
  // answer is judged by the plain stall).
  curl_off_t head_received = 0;
  curl_off_t body_received = 0;
  curl_off_t last_downloaded = 0;
  std::optional<Clock::time_point> window_start;
  curl_off_t window_start_bytes = 0;

  // The response head being read (a redirect starts a new one).
  std::size_t head_bytes = 0;
  long status = 0;
  bool has_location = false;
  std::string content_encoding;

  bool redirected = false;     // a redirect was followed
  bool head_accepted = false;  // the final head arrived with a status we accept
  Stop stop = Stop::None;

  HttpBody body;
  std::array<char, CURL_ERROR_SIZE> error_text{};
};

long parse_status(std::string_view status_line) {
  // "HTTP/1.1 404 Not Found"
  const auto space = status_line.find(' ');
  if (space == std::string_view::npos || status_line.size() < space + 4) return 0;
  long status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    const char digit = status_line[i];
    if (digit < '0' || digit > '9') return 0;
    status = status * 10 + (digit - '0');
  }
  return status;
}

// Called at the blank line that ends a response head. Returns false when the
// transfer must stop here.
bool on_end_of_head(Transfer& transfer) {
  const long status = transfer.status;
  if (status >= 100 && status < 200) return true;  // interim answer; the real one follows
  if (status >= 300 && status < 400 && transfer.has_location) {
    transfer.redirected = true;  // curl follows it (or fails with too many redirects)
    return true;
  }
  if (status >= 400 && status <= 599) {
    transfer.stop = Stop::FailureStatus;
    return false;
  }
  transfer.head_accepted = true;
  return true;
}

std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  transfer.last_activity = Clock::now();
  transfer.head_received += static_cast<curl_off_t>(length);

  if (line.starts_with("HTTP/")) {
    transfer.head_bytes = 0;
    transfer.status = parse_status(line);
    transfer.has_location = false;
    transfer.content_encoding.clear();
  }
  // Trailers after an accepted head count on top of it, so no response can
  // stream header lines forever.
  transfer.head_bytes += length;
  if (transfer.head_bytes > RESPONSE_HEAD_LIMIT) {
    transfer.stop = Stop::HeadTooLarge;
    return 0;
  }
  if (transfer.head_accepted) return length;

  if (line == "\r\n" || line == "\n") return on_end_of_head(transfer) ? length : 0;
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = trim(line.substr(colon + 1));
  if (equals_ignoring_case(name, "location")) transfer.has_location = !value.empty();
  if (equals_ignoring_case(name, "content-encoding")) transfer.content_encoding = value;
  return length;
}

// Makes room for the whole body at once when its length is announced (and
// within the limit), instead of growing the buffer step by step.
void reserve_announced_length(Transfer& transfer) {
  curl_off_t announced = -1;
  if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK ||
      announced <= 0) {
    return;
  }
  transfer.body.reserve(std::min(static_cast<std::size_t>(announced), RESPONSE_BODY_LIMIT));
}

// Receives the decoded body. A chunk that would take the body past the limit
// is refused whole, so the excess is never held.
std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer.last_activity = Clock::now();
  if (length > RESPONSE_BODY_LIMIT - transfer.body.size()) {
    transfer.stop = Stop::BodyTooLarge;
    return 0;
  }
  if (transfer.body.empty()) reserve_announced_length(transfer);
  transfer.body.insert(transfer.body.end(), data, data + length);
  return length;
}

// The fewest bytes a window of `stall_timeout` must bring.
curl_off_t min_window_bytes(std::chrono::milliseconds stall_timeout) {
  return static_cast<curl_off_t>(MIN_TRANSFER_RATE) * stall_timeout.count() / 1000;
}

// Called by curl at least about once a second while a transfer runs, so a
// stall is noticed within a second of its time-out.
int on_progress(void* user, curl_off_t /*download_total*/, curl_off_t downloaded,
                curl_off_t /*upload_total*/, curl_off_t /*uploaded*/) {
  auto& transfer = *static_cast<Transfer*>(user);
  const auto now = Clock::now();
  transfer.body_received += downloaded >= transfer.last_downloaded
                                ? downloaded - transfer.last_downloaded
                                : downloaded;
  transfer.last_downloaded = downloaded;
  const curl_off_t received = transfer.head_received + transfer.body_received;
  if (received != transfer.bytes_received) {
    transfer.bytes_received = received;
    transfer.last_activity = now;
    // Bytes that do arrive, but only a trickle of them over a whole window,
    // stall the transfer just the same. (Judged as bytes arrive: a server
    // that goes silent is the plain stall below.)
    if (!transfer.window_start || now - *transfer.window_start >= transfer.stall_timeout) {
      if (transfer.window_start &&
          received - transfer.window_start_bytes < min_window_bytes(transfer.stall_timeout)) {
        transfer.stop = Stop::TooSlow;
        return 1;
      }
      transfer.window_start = now;
      transfer.window_start_bytes = received;
    }
    return 0;
  }
  if (now - transfer.last_activity >= transfer.stall_timeout) {
    transfer.stop = Stop::Stalled;
    return 1;
  }
  return 0;
}

std::string format_duration(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
  return std::to_string(duration.count()) + " ms";
}

// The text the player sees for a failed transfer.
std::string describe_failure(CURLcode code, CURL* handle, const Transfer& transfer) {
  switch (transfer.stop) {
    case Stop::HeadTooLarge:
      return fill_template("response header is too big: {} > {}",
                           {std::to_string(transfer.head_bytes),
                            std::to_string(RESPONSE_HEAD_LIMIT)});
    case Stop::FailureStatus:
      return "http status: " + std::to_string(transfer.status);
    case Stop::BodyTooLarge:
      return "the response body is larger than request limit: " +
             std::to_string(RESPONSE_BODY_LIMIT);
    case Stop::Stalled:
      if (transfer.head_accepted) return "body data reading stalled";
      return "timeout: nothing received for " + format_duration(transfer.stall_timeout);
    case Stop::TooSlow:
      if (transfer.head_accepted) return "body data reading stalled";
      return "timeout: fewer than " + std::to_string(min_window_bytes(transfer.stall_timeout)) +
             " bytes received in " + format_duration(transfer.stall_timeout);
    case Stop::None:
      break;
  }

  const std::string detail =
      transfer.error_text[0] != '\0' ? transfer.error_text.data() : curl_easy_strerror(code);

  // curl refuses a single header line over CURL_MAX_HTTP_HEADER bytes as "out
  // of memory", before our header callback sees it: the head was at least
  // that much longer than what we counted.
  if (code == CURLE_OUT_OF_MEMORY && !transfer.head_accepted) {
    return fill_template("response header is too big: {} > {}",
                         {std::to_string(transfer.head_bytes + CURL_MAX_HTTP_HEADER),
                          std::to_string(RESPONSE_HEAD_LIMIT)});
  }

  long proxy_status = 0;
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &proxy_status);
  if (!transfer.head_accepted && proxy_status >= 300) {
    return "CONNECT proxy failed: proxy answered " + std::to_string(proxy_status);
  }

  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      // The request URL's scheme was checked before; so this is a redirect
      // to a refused scheme, or a server that did not answer in HTTP.
      return transfer.redirected ? "redirect failed" : "protocol: " + detail;
    case CURLE_URL_MALFORMAT:
      return transfer.redirected ? "redirect failed" : "bad uri: " + detail;
    case CURLE_TOO_MANY_REDIRECTS:
      return "too many redirects";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "host not found";
    case CURLE_COULDNT_CONNECT:
      return "connection failed";
    case CURLE_OPERATION_TIMEDOUT:
      return "timeout: " + detail;
    case CURLE_PROXY:
      return "CONNECT proxy failed: " + detail;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
      return "io: " + detail;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_RANGE_ERROR:
      return "protocol: " + detail;
    case CURLE_BAD_CONTENT_ENCODING:
      return (transfer.content_encoding.empty() ? std::string("content")
                                                : transfer.content_encoding) +
             " decompression failed: " + detail;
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
      return detail;  // the TLS layer's own message
    default:
      return "other: " + detail;
  }
}

// Refuses, before curl sees it, a URL that does not parse or is not http or
// https. Returns the failure text, or nothing for a usable URL.
std::optional<std::string> check_request_url(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return "other: out of memory";
  std::optional<std::string> failure;
  const CURLUcode code = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0);
  char* scheme = nullptr;
  if (code != CURLUE_OK) {
    failure = std::string("bad uri: ") + curl_url_strerror(code);
  } else if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    failure = "bad uri: no scheme";
  } else if (std::string_view(scheme) != "http" && std::string_view(scheme) != "https") {
    failure = std::string("bad uri: unsupported scheme ") + scheme;
  }
  curl_free(scheme);
  curl_url_cleanup(parsed);
  return failure;
}

}  // namespace

// ---------------------------------------------------------------- client

struct HttpClient::State {
  HttpClientOptions options;
  ProxySettings proxy;
  CURLcode init_result = CURLE_OK;
  std::string user_agent;
  std::string trusted_roots;  // PEM: the compiled-in bundle, then the extra root
  curl_slist* request_headers = nullptr;

  // Connections, DNS answers and TLS sessions are shared by every handle.
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;

  // Idle easy handles; a request takes one (or makes one) and gives it back,
  // so no handle is ever used by two threads at once.
  std::mutex pool_lock;
  std::vector<CURL*> idle_handles;

  explicit State(HttpClientOptions client_options) : options(std::move(client_options)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  ~State() {
    for (CURL* handle : idle_handles) curl_easy_cleanup(handle);
    if (share != nullptr) curl_share_cleanup(share);
    curl_slist_free_all(request_headers);
  }

  static void lock(CURL* /*handle*/, curl_lock_data data, curl_lock_access /*access*/, void* user) {
    static_cast<State*>(user)->share_locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL* /*handle*/, curl_lock_data data, void* user) {
    static_cast<State*>(user)->share_locks[static_cast<std::size_t>(data)].unlock();
  }

  void make_share() {
    share = curl_share_init();
    if (share == nullptr) return;
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &State::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &State::unlock);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  // A new easy handle with every fixed setting; the per-request ones are set
  // in get().
  CURL* make_handle() const {
    CURL* handle = curl_easy_init();
    if (handle == nullptr) return nullptr;
    curl_blob roots{};
    roots.data = const_cast<char*>(trusted_roots.data());  // NOLINT: curl only reads it
    roots.len = trusted_roots.size();
    roots.flags = CURL_BLOB_NOCOPY;  // lives as long as this state

    curl_easy_setopt(handle, CURLOPT_SHARE, share);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, request_headers);
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, TRANSFER_BUFFER_SIZE);
    curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, MAX_CACHED_CONNECTIONS);
    curl_easy_setopt(handle, CURLOPT_MAXAGE_CONN, MAX_IDLE_SECONDS);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connect_timeout.count()));

    // TLS: 1.2 or newer, verified against our roots only. Clearing CAINFO and
    // CAPATH keeps curl from also loading the system's default locations.
    const long tls_versions = static_cast<long>(CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, tls_versions);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &roots);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSLVERSION, tls_versions);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_PROXY_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_PROXY_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_PROXY_CAINFO_BLOB, &roots);

    // Both are always set, empty or not: curl would otherwise read the
    // environment itself, at every request and in its own order.
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header_line);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body_data);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
    return handle;
  }

  CURL* take_handle() {
    {
      const std::lock_guard guard(pool_lock);
      if (!idle_handles.empty()) {
        CURL* handle = idle_handles.back();
        idle_handles.pop_back();
        return handle;
      }
    }
    return make_handle();
  }

  void give_back(CURL* handle) {
    // Drop the pointers into the finished request before the handle idles.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
    const std::lock_guard guard(pool_lock);
    idle_handles.push_back(handle);
  }
};

HttpClient::HttpClient(HttpClientOptions options)
    : state_(std::make_unique<State>(std::move(options))) {
  State& state = *state_;
  state.init_result = init_curl_once();
  state.proxy = proxy_from_environment();
  state.user_agent = std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version;
  state.trusted_roots.assign(reinterpret_cast<const char*>(quellan_ca_bundle),
                             reinterpret_cast<const char*>(quellan_ca_bundle_end));
  if (!state.options.extra_ca_pem.empty()) {
    state.trusted_roots += '\n';
    state.trusted_roots += state.options.extra_ca_pem;
  }
  state.request_headers = curl_slist_append(nullptr, "Accept: */*");
  state.make_share();
}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

std::variant<HttpBody, HttpFailure> HttpClient::get(const std::string& url) const {
  State& state = *state_;
  if (state.init_result != CURLE_OK) {
    return HttpFailure{false, std::string("other: ") + curl_easy_strerror(state.init_result)};
  }
  if (state.share == nullptr || state.request_headers == nullptr) {
    return HttpFailure{false, "other: out of memory"};
  }
  if (state.proxy.invalid) return HttpFailure{false, "invalid proxy url"};
  if (auto failure = check_request_url(url)) return HttpFailure{false, std::move(*failure)};

  CURL* handle = state.take_handle();
  if (handle == nullptr) return HttpFailure{false, "other: out of memory"};

  Transfer transfer(handle, state.options.stall_timeout);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.error_text.data());
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  const CURLcode code = curl_easy_perform(handle);

  std::variant<HttpBody, HttpFailure> outcome;
  if (code == CURLE_OK && transfer.stop == Stop::None) {
    outcome = std::move(transfer.body);
  } else {
    outcome = HttpFailure{transfer.head_accepted, describe_failure(code, handle, transfer)};
  }
  state.give_back(handle);
  return outcome;
}

}  // namespace quellan
