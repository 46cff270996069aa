/*
 * Drives page requests through fw::serve_page_request against a RemoteAssets whose manifest lists
 * files on a loopback server. Listed files must come back with their bytes and a content type, and
 * every other path under /v/ must fall back to the index page. The server's hit counts then show
 * which of those requests actually went out.
 */
#include <gtest/gtest.h>

#include "assets/remote_assets.hpp"
#include "fw/page_road.hpp"
#include "remote_support.hpp"

namespace {

using namespace remote_test;

// Compared byte for byte with each fallback body, so the index must come back unchanged.
constexpr std::string_view kIndex = "<!DOCTYPE html><html><body>home</body></html>";

TEST(PageRoadRemote, ServesAListedFileAndFallsBackToTheIndexWhenItsFetchFails) {
  ProxyEnv env;
  TempDir data;
  // The body starts with "OTTO". The served type checked below is application/font-sfnt although
  // the server sends font/otf, so the response type is not copied from the remote answer.
  const std::string font = "OTTO" + content(5000, 'k');
  const std::string script = "export const ocr = 1;\n";
  LoopbackServer server([&](httplib::Server& s) {
    s.Get("/v/a4a9fbe748/editors/pdf/fonts/NotoSansKR-Bold.otf",
          [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(font, "font/otf");
          });
    s.Get("/v/a4a9fbe748/editors/pdf/ocr/worker.min.js",
          [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(script, "text/javascript");
          });
  });
  fw::Json manifest = {
      {"site", server.site()},
      {"build", kBuild},
      {"files",
       {{"editors/pdf/fonts/NotoSansKR-Bold.otf",
         {{"size", font.size()}, {"sha256", sha256_hex(font)}}},
        {"editors/pdf/ocr/worker.min.js",
         {{"size", script.size()}, {"sha256", sha256_hex(script)}}},
        {"editors/pdf/gone.pdf", {{"size", 10}, {"sha256", sha256_hex("0123456789")}}}}}};
  kavu::RemoteAssets assets(
      std::make_unique<TableAssets>(std::map<std::string, std::string, std::less<>>{
          {"/index.html", std::string(kIndex)}, {"/kavu-remote.json", manifest.dump()}}));
  assets.set_cache_dir(data.path() / "remote");

  // The query and fragment must be dropped before the path is looked up in the manifest.
  const auto served = fw::serve_page_request(
      assets, "kavu://app/v/a4a9fbe748/editors/pdf/fonts/NotoSansKR-Bold.otf?x#y", "kavu://app");
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.content_type, "application/font-sfnt");
  EXPECT_EQ(text_of(served.body), font);

  // The percent-encoded dot must be decoded before the path matches the manifest entry.
  const auto js = fw::serve_page_request(
      assets, "kavu://app/v/a4a9fbe748/editors/pdf/ocr/worker%2Emin.js", "kavu://app");
  EXPECT_EQ(js.content_type, "text/javascript");
  EXPECT_EQ(text_of(js.body), script);

  // A failed fetch, an unlisted path and another build all end at the index
  // page; only the listed file asks the server, once per request.
  for (const char* url : {"kavu://app/v/a4a9fbe748/editors/pdf/gone.pdf",
                          "kavu://app/v/a4a9fbe748/editors/pdf/unlisted.pdf",
                          "kavu://app/v/72f2c8a142/editors/pdf/fonts/NotoSansKR-Bold.otf",
                          "kavu://app/v/a4a9fbe748/"}) {
    const auto fallback = fw::serve_page_request(assets, url, "kavu://app");
    EXPECT_EQ(fallback.status, 200) << url;
    EXPECT_EQ(fallback.content_type, "text/html") << url;
    EXPECT_EQ(text_of(fallback.body), kIndex) << url;
  }
  // Among the fallbacks only gone.pdf reached the server. The total of three is the font, the
  // script and that one failed try.
  EXPECT_EQ(server.hits("/v/a4a9fbe748/editors/pdf/gone.pdf"), 1);
  EXPECT_EQ(server.total_hits(), 3);
}

}  // namespace
