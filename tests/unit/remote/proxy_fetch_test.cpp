/*
 * Runs real downloads through RemoteAssets while proxy variables are set between calls. A
 * RecordingProxy on loopback logs each request target and relays it to the origin, so the tests
 * can tell which fetches went through it and which went direct. An unreachable proxy must fail the
 * fetch, with no retry straight at the origin.
 */
#include <gtest/gtest.h>

#include <vector>

#include "assets/remote_assets.hpp"
#include "remote_support.hpp"

namespace {

using namespace remote_test;

// A forward proxy on loopback that writes down every request it carries
// and passes it on to the origin server.
class RecordingProxy {
 public:
  // Registers a catch-all GET route that logs the target under the lock before forwarding, so
  // carried() lists a request even when forwarding fails.
  RecordingProxy()
      : server_([this](httplib::Server& server) {
          server.Get(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) {
            {
              std::lock_guard lock(mu_);
              carried_.push_back(req.target);
            }
            forward(req.target, res);
          });
        }) {}

  std::string address() const { return server_.site(); }
  // Returns a copy, so callers compare it without holding the lock.
  std::vector<std::string> carried() const {
    std::lock_guard lock(mu_);
    return carried_;
  }

 private:
  // Only absolute "http://127.0.0.1:port/…" targets are carried: the tests
  // never send anything else, and nothing may leave loopback.
  static void forward(const std::string& target, httplib::Response& res) {
    constexpr std::string_view kHost = "http://127.0.0.1:";
    if (!target.starts_with(kHost)) {
      res.status = 400;
      return;
    }
    const auto slash = target.find('/', kHost.size());
    const int port = std::stoi(target.substr(kHost.size(), slash - kHost.size()));
    httplib::Client origin("127.0.0.1", port);
    // Only the path is sent on, so the origin counts the hit under the same target a direct
    // request would use.
    const auto answer = origin.Get(target.substr(slash));
    if (!answer) {
      res.status = 502;
      return;
    }
    res.status = answer->status;
    res.set_content(answer->body, "application/octet-stream");
  }

  // Guards carried_ because the server's handlers run on its own threads while the test reads the
  // log from the main thread.
  mutable std::mutex mu_;
  std::vector<std::string> carried_;
  // Declared last, so it is built after the mutex and log its handler uses and destroyed before
  // them, which stops the handlers first.
  LoopbackServer server_;
};

TEST(RemoteFetchProxy, HttpsProxyIsUsedUnlessNoProxyListsTheHost) {
  ProxyEnv env;
  TempDir data;
  const std::string first = content(3000, 'p');
  const std::string second = content(3000, 'q');
  LoopbackServer origin([&](httplib::Server& server) {
    server.Get("/v/a4a9fbe748/first.woff2", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(first, "application/octet-stream");
    });
    server.Get("/v/a4a9fbe748/second.woff2", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(second, "application/octet-stream");
    });
  });
  RecordingProxy proxy;

  fw::Json manifest = {
      {"site", origin.site()},
      {"build", kBuild},
      {"files",
       {{"first.woff2", {{"size", first.size()}, {"sha256", sha256_hex(first)}}},
        {"second.woff2", {{"size", second.size()}, {"sha256", sha256_hex(second)}}}}}};
  kavu::RemoteAssets assets(std::make_unique<TableAssets>(
      std::map<std::string, std::string, std::less<>>{{"/kavu-remote.json", manifest.dump()}}));
  assets.set_cache_dir(data.path() / "remote");

  // The variables are read at each fetch, so they may change in between.
  env.set("HTTPS_PROXY", proxy.address());
  const auto through = assets.get("/v/a4a9fbe748/first.woff2");
  ASSERT_TRUE(through);
  EXPECT_EQ(text_of(*through), first);
  // The proxy saw the absolute-form target, so the fetch was sent as a forward-proxy request for
  // the plain-http origin.
  EXPECT_EQ(proxy.carried(), std::vector<std::string>{origin.site() + "/v/a4a9fbe748/first.woff2"});
  EXPECT_EQ(origin.hits("/v/a4a9fbe748/first.woff2"), 1);

  // With the loopback host listed, the second fetch bypasses the proxy: the log stays at one entry
  // while the origin still counts a hit.
  env.set("NO_PROXY", "localhost,127.0.0.1");
  const auto direct = assets.get("/v/a4a9fbe748/second.woff2");
  ASSERT_TRUE(direct);
  EXPECT_EQ(text_of(*direct), second);
  EXPECT_EQ(proxy.carried().size(), 1u);
  EXPECT_EQ(origin.hits("/v/a4a9fbe748/second.woff2"), 1);
}

TEST(RemoteFetchProxy, AnUnreachableProxyFailsTheRequest) {
  ProxyEnv env;
  TempDir data;
  LoopbackServer origin([](httplib::Server& server) {
    server.Get("/v/a4a9fbe748/x.bin", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("xyz", "application/octet-stream");
    });
  });
  // The port comes from a server that is closed again at once, so nothing is expected to be
  // listening there.
  int closed_port = 0;
  {
    LoopbackServer gone([](httplib::Server&) {});
    closed_port = gone.port();
  }
  fw::Json manifest = {{"site", origin.site()},
                       {"build", kBuild},
                       {"files", {{"x.bin", {{"size", 3}, {"sha256", sha256_hex("xyz")}}}}}};
  kavu::RemoteAssets assets(std::make_unique<TableAssets>(
      std::map<std::string, std::string, std::less<>>{{"/kavu-remote.json", manifest.dump()}}));
  assets.set_cache_dir(data.path() / "remote");
  // Lower-case http_proxy applies to this plain-http origin. The origin's zero hits show that a
  // failing proxy is not bypassed.
  env.set("http_proxy", "http://127.0.0.1:" + std::to_string(closed_port));
  EXPECT_FALSE(assets.get("/v/a4a9fbe748/x.bin"));
  EXPECT_EQ(origin.total_hits(), 0);
}

}  // namespace
