/*
 * Picks the proxy from environment variables and checks that its URL can be used. Both the lookup
 * and the URL splitter are passed in, so the choice itself touches neither curl nor the process
 * environment. The bypass list is read last, once a URL has passed.
 */
#include "install/http_proxy.hpp"

#include <cstdlib>
#include <utility>

namespace quellan {
namespace {

template <std::size_t N>
std::optional<std::string> first_set_variable(const EnvironmentLookup& environment,
                                              const std::array<std::string_view, N>& names) {
  for (const std::string_view name : names) {
    auto value = environment(name);
    if (value && !value->empty()) return value;
  }
  return std::nullopt;
}

bool is_usable_proxy(const UrlParts& parts) {
  if (parts.outcome != UrlParts::Outcome::Split || parts.host.empty()) return false;
  const std::string_view scheme = parts.scheme;
  return scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a" ||
         scheme == "socks5" || scheme == "socks5h";
}

}  // namespace

ProxySettings choose_proxy(const EnvironmentLookup& environment, const ProxyUrlSplitter& split) {
  ProxySettings proxy;
  auto url = first_set_variable(environment, PROXY_URL_VARIABLES);
  if (!url) return proxy;
  // curl reads a proxy without a scheme as an http proxy.
  const bool has_scheme = url->find("://") != std::string::npos;
  if (!is_usable_proxy(split(has_scheme ? *url : "http://" + *url))) {
    // url stays empty here, just as for a direct connection, so a caller must test invalid first.
    proxy.invalid = true;
    return proxy;
  }
  proxy.url = std::move(*url);
  if (auto bypass = first_set_variable(environment, NO_PROXY_VARIABLES)) proxy.no_proxy = std::move(*bypass);
  return proxy;
}

std::optional<std::string> process_environment_variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace quellan
