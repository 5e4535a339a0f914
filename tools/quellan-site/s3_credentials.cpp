/*
 * Reads the signing keys and the region from environment variables, treating an empty variable
 * like one that is not set.
 */
#include "s3_credentials.hpp"

#include <cstdlib>

namespace quellan::site {

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);  // NOLINT: read once, before any thread starts
  // Returned as a copy, since a later change to the environment may overwrite getenv's text.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

Result<S3Credentials> credentials_from_environment() {
  std::optional<std::string> id = variable("AWS_ACCESS_KEY_ID");
  std::optional<std::string> secret = variable("AWS_SECRET_ACCESS_KEY");
  if (!id || !secret) {
    return EngineError::message(
        "no credentials for the bucket: set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY");
  }
  // The token may be missing: long-term keys have none, and the client then sends no token header.
  return S3Credentials{std::move(*id), std::move(*secret), variable("AWS_SESSION_TOKEN")};
}

std::string region_from_environment() {
  if (auto region = variable("AWS_REGION")) return *region;
  if (auto region = variable("AWS_DEFAULT_REGION")) return *region;
  return "us-east-1";
}

}  // namespace quellan::site
