/*
 * Makes a throwaway self-signed certificate with the openssl command line and serves a file over
 * HTTPS on loopback with it. It then calls fetch_remote_file directly on the manifest entry. The
 * fetch must fail with an error naming the URL and the certificate problem. The handler must never
 * run, and no cache folder may be created.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "assets/remote_assets.hpp"
#include "assets/remote_fetch.hpp"
#include "remote_support.hpp"

namespace {

using namespace remote_test;

// An HTTPS server on loopback whose certificate no system authority signed:
// the download must refuse it rather than take the bytes.
TEST(RemoteFetchTls, ACertificateTheSystemDoesNotTrustIsRefused) {
  ProxyEnv env;
  TempDir data;
  const auto cert = data.path() / "cert.pem";
  const auto key = data.path() / "key.pem";
  const std::string make_cert =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
      " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
  // Any nonzero exit from openssl, including the tool being absent, stops the test here instead of
  // at the server.
  ASSERT_EQ(std::system(make_cert.c_str()), 0);

  httplib::SSLServer server(cert.c_str(), key.c_str());
  ASSERT_TRUE(server.is_valid());
  std::atomic<int> served = 0;
  server.Get("/v/a4a9fbe748/x.bin", [&](const httplib::Request&, httplib::Response& res) {
    ++served;
    res.set_content("xyz", "application/octet-stream");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });

  const std::string site = "https://127.0.0.1:" + std::to_string(port);
  fw::Json manifest = {{"site", site},
                       {"build", kBuild},
                       {"files", {{"x.bin", {{"size", 3}, {"sha256", sha256_hex("xyz")}}}}}};
  kavu::RemoteAssets assets(std::make_unique<TableAssets>(
      std::map<std::string, std::string, std::less<>>{{"/kavu-remote.json", manifest.dump()}}));
  assets.set_cache_dir(data.path() / "remote");
  // manifest() loads the listing from the table and supplies the entry passed to the fetch.
  const auto& listed = assets.manifest();
  ASSERT_TRUE(listed);
  const auto result = kavu::fetch_remote_file(assets, *listed, "x.bin", listed->files.at("x.bin"));

  while (!server.is_running()) std::this_thread::yield();
  server.stop();
  thread.join();

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            site + "/v/a4a9fbe748/x.bin: SSL certificate problem: self-signed certificate");
  EXPECT_EQ(served, 0);
  // The cache folder does not exist afterwards, so a refused download writes nothing to disk, not
  // even the directory.
  EXPECT_FALSE(std::filesystem::exists(data.path() / "remote"));
}

}  // namespace
