// The keys push signs its requests with, taken from the environment the way
// AWS's own tools take them: AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY and,
// for temporary keys, AWS_SESSION_TOKEN. Never from the command line (where
// other users of the machine see them), and never printed: no message here or
// in the client quotes them.
#pragma once

#include <optional>
#include <string>

#include "patch/src/error.hpp"

namespace quellan::site {

struct S3Credentials {
  std::string access_key_id;
  std::string secret_access_key;
  std::optional<std::string> session_token;
};

// The credentials the environment holds. Errors: "no credentials for the
// bucket: set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY" when either is
// missing or empty.
[[nodiscard]] Result<S3Credentials> credentials_from_environment();

// The region to sign for when --region is not given: AWS_REGION, then
// AWS_DEFAULT_REGION, then "us-east-1".
[[nodiscard]] std::string region_from_environment();

}  // namespace quellan::site
