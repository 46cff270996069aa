/*
 * Checks that pages prepared ahead with prepare_pages are read from the asset provider once. The
 * test waits for that background reading by polling a counter of provider reads. A prepared page
 * is then handed out to the first request, with an origin header naming the asker. After that,
 * each request reads the provider again as it did before preparation. CountingAssets wraps the
 * in-memory provider so every read is counted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fw/app_core.hpp"
#include "headless_app.hpp"

namespace {

using testing_support::MapAssets;
using testing_support::RunningApp;

// Counts the provider's answers: a prepared page must not be read again.
class CountingAssets : public MapAssets {
 public:
  using MapAssets::MapAssets;
  // Counts each lookup, including the ones made while pages are being prepared. The counter is
  // atomic because the test thread polls it while the lookups happen elsewhere.
  std::optional<fw::Bytes> get(std::string_view key) override {
    ++asked;
    return MapAssets::get(key);
  }
  std::atomic<int> asked{0};
};

std::string text_of(const fw::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// How many origin headers name `origin`; -1 when the answer has any other header
// besides how long it may be kept.
int origin_headers(const fw::PageResponse& response, std::string_view origin) {
  int n = 0;
  int others = 0;
  for (const auto& [name, value] : response.headers) {
    if (name == "Cache-Control") continue;
    ++others;
    // The comparison adds 1 only for an origin header whose value equals `origin`. A mismatched
    // origin header still counts in `others`, which forces -1.
    n += name == "Access-Control-Allow-Origin" && value == origin;
  }
  return others == n ? n : -1;
}

TEST(PreparedPages, AreHandedOutOnceForTheAskersOriginThenServedAsBefore) {
  auto owned = std::make_unique<CountingAssets>(std::map<std::string, std::string, std::less<>>{
      {"/index.html", "<p>home</p>"}, {"/app.js", "export {};"}});
  CountingAssets& assets = *owned;
  auto [backend, driver] = fw::headless::make_backend();
  auto app = fw::Builder(std::move(backend)).build(testing_support::test_context(std::move(owned)));
  ASSERT_TRUE(app);
  RunningApp running(*app, driver);
  auto& core = *app->core();

  app->prepare_pages({"kavu://app/index.html", "kavu://app/app.js"});
  // Waits up to 500 rounds of 10 ms, about five seconds, until both prepared pages have been read.
  // The ASSERT below ends the test if they never were.
  for (int i = 0; i < 500 && assets.asked < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(assets.asked, 2);

  struct Case {
    const char* url;
    const char* origin;
    const char* body;
    const char* type;
  };
  // Each address twice: prepared, then from the provider again.
  for (const Case& c : {Case{"kavu://app/app.js", "kavu://app", "export {};", "text/javascript"},
                        Case{"kavu://app/index.html", "", "<p>home</p>", "text/html"}}) {
    for (int round = 0; round < 2; ++round) {
      const int before = assets.asked;
      const fw::PageResponse response = core.page_request(c.url, c.origin);
      EXPECT_EQ(response.status, 200) << c.url;
      EXPECT_EQ(text_of(response.body), c.body) << c.url;
      EXPECT_EQ(response.content_type, c.type) << c.url;
      // An empty origin, as for index.html, expects no origin header at all. A non-empty origin
      // expects exactly one header naming it.
      EXPECT_EQ(origin_headers(response, c.origin), *c.origin ? 1 : 0) << c.url << " " << round;
      // Round 0 must be served without touching the provider. Round 1 must read the provider once,
      // which shows the prepared copy was used only once.
      EXPECT_EQ(assets.asked - before, round == 0 ? 0 : 1) << c.url << " " << round;
    }
  }
}

}  // namespace
