/*
 * Decides the proxy for a download from environment variables. choose_proxy asks the given lookup
 * for each variable name in order and keeps the first value that valid_proxy accepts, then adds
 * NO_PROXY unchanged. valid_proxy parses the value with libcurl's URL API, and
 * proxy_from_environment binds the lookup to getenv.
 */
#include "assets/remote_proxy.hpp"

#include <curl/curl.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

namespace kavu {
namespace {

// Order decides: the first set value that passes valid_proxy wins, so ALL_PROXY beats HTTPS_PROXY
// beats HTTP_PROXY, and an invalid value is skipped for the next name.
constexpr std::array<const char*, 6> kProxyVariables = {"ALL_PROXY",   "all_proxy",  "HTTPS_PROXY",
                                                        "https_proxy", "HTTP_PROXY", "http_proxy"};

constexpr std::array<std::string_view, 6> kProxySchemes = {"http",    "https",  "socks4",
                                                           "socks4a", "socks5", "socks5h"};

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  // The text libcurl allocated is freed through curl_free once it has been copied.
  std::unique_ptr<char, CurlFree> owned(raw);
  return std::string(raw);
}

// A proxy address counts when it parses, names a host and a scheme that
// libcurl speaks to proxies; one written without a scheme is taken as http.
std::optional<std::string> valid_proxy(std::string_view value) {
  if (value.empty()) return std::nullopt;
  std::string text(value);
  if (text.find("://") == std::string::npos) text = "http://" + text;
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url ||
      curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  const auto host = url_part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  for (const auto known : kProxySchemes) {
    if (*scheme == known) return text;
  }
  return std::nullopt;
}

}  // namespace

ProxyChoice choose_proxy(const EnvLookup& env) {
  ProxyChoice choice;
  for (const char* name : kProxyVariables) {
    const char* value = env(name);
    if (value == nullptr) continue;
    if (auto proxy = valid_proxy(value)) {
      choice.proxy = std::move(*proxy);
      break;
    }
  }
  const char* no_proxy = env("NO_PROXY");
  if (no_proxy == nullptr) no_proxy = env("no_proxy");
  // Passed on unchecked, even when empty; if neither name is set, no_proxy stays empty.
  if (no_proxy != nullptr) choice.no_proxy = no_proxy;
  return choice;
}

ProxyChoice proxy_from_environment() {
  return choose_proxy([](const char* name) { return std::getenv(name); });
}

}  // namespace kavu
