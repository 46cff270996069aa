// Which proxy a remote-file download goes through. libcurl reads only some
// of the usual variables by itself (not upper-case HTTP_PROXY), so the choice
// is made here, from the environment of the moment, and handed to it whole.
#pragma once

#include <functional>
#include <string>

namespace kavu {

struct ProxyChoice {
  std::string proxy;     // empty: connect directly
  std::string no_proxy;  // hosts that bypass the proxy, comma-separated
};

using EnvLookup = std::function<const char*(const char* name)>;

// The first set and valid value of ALL_PROXY, all_proxy, HTTPS_PROXY,
// https_proxy, HTTP_PROXY, http_proxy, with NO_PROXY (else no_proxy).
ProxyChoice choose_proxy(const EnvLookup& env);

// The same choice from the process environment, read now.
ProxyChoice proxy_from_environment();

}  // namespace kavu
