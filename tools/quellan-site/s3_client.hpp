// The one unit of quellan-site that talks to an S3-protocol store: uploads,
// listings and removals, each request signed with AWS Signature Version 4 by
// libcurl itself (CURLOPT_AWS_SIGV4), addressed path-style. A request that
// fails for a reason that may pass (no connection, a broken transfer, HTTP
// 5xx, 429 or S3's SlowDown) is tried again after a growing pause, up to
// five tries in all. Credentials go to curl only: no message quotes them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "patch/src/error.hpp"
#include "s3_credentials.hpp"
#include "s3_listing.hpp"
#include "s3_target.hpp"

namespace quellan::site {

struct S3Store {
  std::string endpoint;  // checked (check_endpoint), no trailing "/"
  std::string region;
  S3Target target;
  S3Credentials credentials;
};

struct Upload {
  std::string key;  // the whole key, prefix included
  std::span<const std::uint8_t> body;
  std::string_view content_type;
  std::string_view cache_control;
};

// Sets curl up for the whole process. Call once before any thread starts.
// Errors: "cannot start libcurl: {curl's text}".
[[nodiscard]] Result<void> init_s3_client();

// One connection to the store: a curl handle reused request after request.
// Used by one thread at a time; a pool of uploaders holds one each.
class S3Session {
 public:
  // Errors: "cannot start libcurl".
  [[nodiscard]] static Result<S3Session> open(const S3Store& store);
  S3Session(S3Session&&) noexcept;
  S3Session& operator=(S3Session&&) noexcept;
  ~S3Session();

  // PUT of one object. Errors: "cannot upload {key}: {why}".
  [[nodiscard]] Result<void> put(const Upload& upload);
  // Every object under the target's prefix, following the listing's pages.
  // Errors: "cannot list s3://{bucket}/{prefix}: {why}".
  [[nodiscard]] Result<std::vector<RemoteObject>> list();
  // DELETE of one object. Errors: "cannot delete {key}: {why}".
  [[nodiscard]] Result<void> remove(std::string_view key);

 private:
  struct Impl;
  explicit S3Session(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quellan::site
