// The proxy every request of a client goes through, chosen once from the
// environment. Unlike curl's own lookup, the variables are tried in one fixed
// order for every scheme, and a variable that is set but unusable is an error
// rather than silently skipped, so a misconfigured proxy never means going
// direct.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "install/http_url_parts.hpp"

namespace quellan {

// Tried in this order; the first set to a non-empty value is the proxy.
inline constexpr std::array<std::string_view, 6> PROXY_URL_VARIABLES = {
    "ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"};
// Comma-separated hosts that bypass the proxy, first non-empty one.
inline constexpr std::array<std::string_view, 2> NO_PROXY_VARIABLES = {"NO_PROXY", "no_proxy"};

struct ProxySettings {
  std::string url;       // empty: connect directly
  std::string no_proxy;  // hosts that bypass the proxy, as the variable holds them
  bool invalid = false;  // the chosen variable holds no usable proxy URL
};

// The value of one environment variable, or nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;
// How a proxy URL splits (split_url with SchemeRule::Any in the client).
using ProxyUrlSplitter = std::function<UrlParts(const std::string& url)>;

// The proxy settings the environment asks for. The chosen value is split as
// curl reads it (without a scheme it is an http proxy); it is usable when it
// names a host and one of the schemes http, https, socks4, socks4a, socks5,
// socks5h. No bypass list is kept without a usable proxy.
[[nodiscard]] ProxySettings choose_proxy(const EnvironmentLookup& environment,
                                         const ProxyUrlSplitter& split);

// This process's environment, for choose_proxy.
[[nodiscard]] std::optional<std::string> process_environment_variable(std::string_view name);

}  // namespace quellan
