/*
 * Table-driven check of choose_proxy, which receives a lookup function in place of the real
 * environment. It must take the first variable that is set, non-empty and parses with a known
 * scheme, a host and a numeric port. The ALL_PROXY names come first, then the HTTPS ones, then the
 * HTTP ones, with https_proxy beating HTTP_PROXY. NO_PROXY is preferred over no_proxy, and a
 * choice that finds nothing is an empty string.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "assets/remote_proxy.hpp"

namespace {

TEST(ProxyChoice, FirstSetAndValidVariableInOrder) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    const char* proxy;
    const char* no_proxy;
  };
  const Case cases[] = {
      {"nothing set", {}, "", ""},
      {"HTTPS_PROXY alone",
       {{"HTTPS_PROXY", "http://127.0.0.1:3128"}},
       "http://127.0.0.1:3128",
       ""},
      {"no scheme means http", {{"HTTP_PROXY", "proxy.lan:3128"}}, "http://proxy.lan:3128", ""},
      {"ALL_PROXY before the others",
       {{"ALL_PROXY", "socks5h://s:1080"}, {"HTTPS_PROXY", "http://p:1"}},
       "socks5h://s:1080",
       ""},
      {"all_proxy before HTTPS_PROXY",
       {{"all_proxy", "http://a:1"}, {"HTTPS_PROXY", "http://p:1"}},
       "http://a:1",
       ""},
      {"https_proxy before HTTP_PROXY",
       {{"https_proxy", "http://a:1"}, {"HTTP_PROXY", "http://b:1"}},
       "http://a:1",
       ""},
      {"http_proxy last", {{"http_proxy", "http://c:1"}}, "http://c:1", ""},
      {"an empty value is passed over",
       {{"ALL_PROXY", ""}, {"HTTPS_PROXY", "http://p:1"}},
       "http://p:1",
       ""},
      {"an unknown scheme is passed over",
       {{"ALL_PROXY", "ftp://f:21"}, {"HTTPS_PROXY", "http://p:1"}},
       "http://p:1",
       ""},
      {"no host is passed over",
       {{"ALL_PROXY", "http://"}, {"http_proxy", "https://q:443"}},
       "https://q:443",
       ""},
      {"a malformed port is passed over",
       {{"HTTPS_PROXY", "http://p:notaport"}, {"HTTP_PROXY", "http://p:2"}},
       "http://p:2",
       ""},
      {"credentials and IPv6 hosts are kept",
       {{"HTTPS_PROXY", "http://u:pw@[::1]:8080"}},
       "http://u:pw@[::1]:8080",
       ""},
      {"nothing valid", {{"ALL_PROXY", "ftp://f"}, {"HTTP_PROXY", ""}}, "", ""},
      {"NO_PROXY before no_proxy",
       {{"NO_PROXY", "127.0.0.1,.lan"}, {"no_proxy", "other"}},
       "",
       "127.0.0.1,.lan"},
      {"no_proxy alone", {{"no_proxy", "localhost"}}, "", "localhost"},
  };
  for (const auto& c : cases) {
    // Absent names return nullptr, as getenv would, and present ones point into the case's map,
    // which outlives the call.
    const auto choice = kavu::choose_proxy([&](const char* name) -> const char* {
      const auto found = c.env.find(name);
      return found == c.env.end() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(choice.proxy, c.proxy) << c.what;
    EXPECT_EQ(choice.no_proxy, c.no_proxy) << c.what;
  }
}

}  // namespace
