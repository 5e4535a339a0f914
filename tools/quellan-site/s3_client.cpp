/*
 * Sends signed PUT, GET and DELETE requests to an S3 store through one reused curl handle.
 * S3Session::open prepares the handle; put, list and remove build the URL and headers and hand
 * them to Impl::request, which hashes the body and calls try_once until it succeeds, fails for
 * good or runs out of tries. The error buffer and the handle belong to the Impl, so one session
 * cannot serve two threads at once. init_s3_client must have run before a session is opened.
 */
#include "s3_client.hpp"

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <optional>
#include <thread>

#include "file_digests.hpp"

namespace quellan::site {

namespace {

constexpr int MOST_TRIES = 5;
// Doubled after each failed try: 250, 500, 1000 and 2000 ms lie between five tries, 3.75 s of
// pauses in all.
constexpr std::chrono::milliseconds FIRST_PAUSE{250};
// A listing page of 1,000 keys is some 300 KB; an error document far less.
constexpr std::size_t RESPONSE_LIMIT = 16 * 1024 * 1024;
constexpr long CONNECT_TIMEOUT_SECONDS = 30;
// A transfer that moves nothing for this long has stalled.
constexpr long STALL_SECONDS = 60;

struct Response {
  // A long, because curl writes the response code through a pointer to long.
  long status = 0;
  std::string body;
};

// Why a request failed, and whether trying again may help.
struct Failure {
  std::string text;
  bool transient = false;
};

// Called by curl for each piece of the answer. Returning fewer bytes than were given makes curl
// fail with a write error, which is_transient does not list, so an answer over the limit is not
// asked for again.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& body = *static_cast<std::string*>(user);
  const std::size_t length = size * count;
  if (body.size() + length > RESPONSE_LIMIT) return 0;  // aborts the transfer
  body.append(data, length);
  return length;
}

// Covers failures of the connection or the transfer. Anything else, such as a malformed URL or a
// certificate that does not verify, would fail the same way again and ends the request at once.
bool is_transient(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_SSL_CONNECT_ERROR:
      return true;
    default:
      return false;
  }
}

// "Code: Message" of an S3 error document, or "" when it is none.
std::string error_document_text(const std::string& body) {
  const std::string_view code = xml_element(body, "Code").value_or("");
  const std::string_view message = xml_element(body, "Message").value_or("");
  if (code.empty()) return {};
  return std::string(code) + (message.empty() ? "" : ": " + std::string(message));
}

// A 503 whose body holds Code SlowDown and Message Wait gives "HTTP 503 (SlowDown: Wait)" and is
// transient; a 403 is final. SlowDown is looked for in the body too, so it counts under any
// failing status.
Failure http_failure(const Response& response) {
  const std::string detail = error_document_text(response.body);
  const bool slow_down = detail.starts_with("SlowDown");
  return {"HTTP " + std::to_string(response.status) + (detail.empty() ? "" : " (" + detail + ")"),
          response.status >= 500 || response.status == 429 || slow_down};
}

// GET and DELETE send no body, so they share this hash instead of computing it each time.
const std::string EMPTY_SHA256 = sha256_hex({});

}  // namespace

struct S3Session::Impl {
  // Not owned: the S3Store given to open must stay alive, and in place, as long as the session.
  const S3Store* store = nullptr;
  CURL* handle = nullptr;
  std::string sigv4;    // "aws:amz:{region}:s3"
  std::array<char, CURL_ERROR_SIZE> error_text{};

  ~Impl() {
    // The handle is null when open could not get one and drops the half-built Impl.
    if (handle != nullptr) curl_easy_cleanup(handle);
  }

  // One try of one request. `body` is sent with PUT; GET and DELETE have none.
  std::optional<Failure> try_once(std::string_view method, const std::string& url,
                                  const std::vector<std::string>& extra_headers,
                                  std::span<const std::uint8_t> body, const std::string& body_sha256,
                                  Response& response) {
    // Clears the options of the last try, among them its pointers to a header list and a response
    // body that may be gone. Live connections survive the reset, so the next request can reuse
    // them.
    curl_easy_reset(handle);
    response = {};
    // curl may fail without writing a text; the empty string then selects curl_easy_strerror
    // below.
    error_text[0] = '\0';
    curl_slist* headers = nullptr;
    for (const std::string& header : extra_headers) headers = curl_slist_append(headers, header.c_str());
    headers = curl_slist_append(headers, ("x-amz-content-sha256: " + body_sha256).c_str());
    if (store->credentials.session_token) {
      headers = curl_slist_append(headers,
                                  ("x-amz-security-token: " + *store->credentials.session_token).c_str());
    }
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, CONNECT_TIMEOUT_SECONDS);
    // Together with the next option: under 1 byte a second for 60 seconds ends the transfer as a
    // timeout, which is tried again. There is no limit on the total time, so a large upload may
    // take as long as it keeps moving.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, STALL_SECONDS);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text.data());
    curl_easy_setopt(handle, CURLOPT_AWS_SIGV4, sigv4.c_str());
    curl_easy_setopt(handle, CURLOPT_USERNAME, store->credentials.access_key_id.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, store->credentials.secret_access_key.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.body);
    if (method == "PUT") {
      // The body as post fields under a PUT: curl sends it as it is and
      // signs the same bytes, without "Expect: 100-continue".
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT");
      // The explicit size lets the body hold zero bytes; without it curl would measure the body
      // with strlen.
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      // An empty span may have a null pointer, and null would make curl ask its read callback for
      // the body. curl does not copy these bytes, so they must stay valid until the transfer ends.
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.empty() ? "" : reinterpret_cast<const char*>(body.data()));
    } else if (method == "DELETE") {
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE");
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    const CURLcode code = curl_easy_perform(handle);
    // curl keeps only a pointer to the list, so it can be freed no earlier than here.
    curl_slist_free_all(headers);
    if (code != CURLE_OK) {
      const std::string text = error_text[0] != '\0' ? error_text.data() : curl_easy_strerror(code);
      return Failure{text, is_transient(code)};
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    // Redirects are not followed, so a 3xx answer counts as a failure too.
    if (response.status >= 200 && response.status < 300) return std::nullopt;
    return http_failure(response);
  }

  // Repeats one request with the same bytes and hash until it succeeds or must be given up. Each
  // try clears `response` first, so a success never carries part of an earlier answer.
  Result<Response> request(std::string_view method, const std::string& url,
                           const std::vector<std::string>& extra_headers,
                           std::span<const std::uint8_t> body) {
    const std::string body_sha256 = body.empty() ? EMPTY_SHA256 : sha256_hex(body);
    std::chrono::milliseconds pause = FIRST_PAUSE;
    Response response;
    for (int attempt = 1;; ++attempt) {
      const std::optional<Failure> failure =
          try_once(method, url, extra_headers, body, body_sha256, response);
      if (!failure) return response;
      // The count is added only after a repeat: a 403 on the first try reads "HTTP 403 (...)", a
      // fifth 500 ends in " (5 tries)".
      if (!failure->transient || attempt == MOST_TRIES) {
        const std::string tries = attempt == 1 ? "" : " (" + std::to_string(attempt) + " tries)";
        return EngineError::wrap(failure->text + tries);
      }
      std::this_thread::sleep_for(pause);
      pause *= 2;
    }
  }
};

Result<void> init_s3_client() {
  const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) return EngineError::message("cannot start libcurl: {}", {curl_easy_strerror(code)});
  return {};
}

// The special members are defined here because unique_ptr needs the complete Impl to delete it. A
// moved-from session has no Impl left: it may be assigned to or destroyed, but not used for
// requests.
S3Session::S3Session(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
S3Session::S3Session(S3Session&&) noexcept = default;
S3Session& S3Session::operator=(S3Session&&) noexcept = default;
S3Session::~S3Session() = default;

Result<S3Session> S3Session::open(const S3Store& store) {
  auto impl = std::make_unique<Impl>();
  impl->store = &store;
  impl->handle = curl_easy_init();
  if (impl->handle == nullptr) return EngineError::message("cannot start libcurl");
  impl->sigv4 = "aws:amz:" + store.region + ":s3";
  return S3Session(std::move(impl));
}

Result<void> S3Session::put(const Upload& upload) {
  const std::vector<std::string> headers = {
      "Content-Type: " + std::string(upload.content_type),
      "Cache-Control: " + std::string(upload.cache_control),
  };
  Result<Response> response =
      impl_->request("PUT", object_url(impl_->store->endpoint, impl_->store->target, upload.key),
                     headers, upload.body);
  if (!response) return std::move(response).error().with_context("cannot upload " + upload.key);
  return {};
}

Result<std::vector<RemoteObject>> S3Session::list() {
  const S3Target& target = impl_->store->target;
  const auto context = [&] { return "cannot list s3://" + target.bucket + "/" + target.prefix; };
  std::vector<RemoteObject> objects;
  std::optional<std::string> token;
  // The first request goes without a token, and each page's token asks for the next: 2,500 keys in
  // pages of 1,000 take three requests. If one page fails, the objects gathered so far are
  // dropped, so a caller never takes part of a listing for the whole.
  do {
    const std::string url =
        bucket_url(impl_->store->endpoint, target) + "?" + list_query(target.prefix, token);
    Result<Response> response = impl_->request("GET", url, {}, {});
    if (!response) return std::move(response).error().with_context(context());
    Result<ListPage> page = parse_list_page(response->body);
    if (!page) return std::move(page).error().with_context(context());
    for (RemoteObject& object : page->objects) objects.push_back(std::move(object));
    token = std::move(page->next_token);
  } while (token);
  return objects;
}

// `key` is the whole key; the target's prefix is not put in front of it.
Result<void> S3Session::remove(std::string_view key) {
  Result<Response> response =
      impl_->request("DELETE", object_url(impl_->store->endpoint, impl_->store->target, key), {}, {});
  if (!response) return std::move(response).error().with_context("cannot delete " + std::string(key));
  return {};
}

}  // namespace quellan::site
