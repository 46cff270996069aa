/*
 * Tests for turning a page URL into a path and for answering a page request from an asset
 * provider. page_path keeps only the part after the app origin and strips off the query and
 * fragment. It removes one trailing slash and percent-decodes the rest into repaired UTF-8.
 * serve_page_request then tries keys in a fixed order, falling back to the index page, and sets
 * the type, headers, cache rule and status from the result. MapAssets records every key it is
 * asked for, so the tests can check that lookup order exactly.
 */
#include "fw/page_road.hpp"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Copies the characters byte for byte, so test bodies can be written as string literals.
fw::Bytes bytes_of(std::string_view text) { return fw::Bytes(text.begin(), text.end()); }

std::string text_of(const fw::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Every value of the header `name` in an answer, in order.
std::vector<std::string> header(const fw::PageResponse& response, std::string_view name) {
  std::vector<std::string> values;
  for (const auto& [key, value] : response.headers)
    if (key == name) values.push_back(value);
  return values;
}

// Answers from a map and records every key asked for.
class MapAssets : public fw::AssetProvider {
 public:
  explicit MapAssets(std::map<std::string, std::string, std::less<>> files)
      : files_(std::move(files)) {}

  void setup(fw::App&) override {}
  // Records the key before looking it up, so misses count too; the road's fallback order shows up
  // in `asked`.
  std::optional<fw::Bytes> get(std::string_view key) override {
    asked.emplace_back(key);
    const auto found = files_.find(key);
    if (found == files_.end()) return std::nullopt;
    return bytes_of(found->second);
  }
  std::vector<fw::AssetEntry> iter() override { return {}; }
  // Only counts calls; a count of zero proves that no answer asked for policy hashes.
  std::vector<fw::CspHash> csp_hashes(std::string_view) override {
    ++csp_asked;
    return {};
  }

  std::vector<std::string> asked;
  int csp_asked = 0;

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

// The index and writer bodies differ, so comparing a response body shows which file answered.
constexpr std::string_view kIndex = "<!DOCTYPE html><html><body>home</body></html>";
constexpr std::string_view kWriter = "<!doctype html>\n<title>writer</title>";
constexpr std::string_view kAppJs = "export const app = 1;\n";
constexpr std::string_view kOrigin = "kavu://app";

// Built anew in each loop pass, because `asked` only grows and would carry keys over from an
// earlier request.
MapAssets site() {
  return MapAssets({
      {"/index.html", std::string(kIndex)},
      {"/writer.html", std::string(kWriter)},
      {"/docs/index.html", "<html><p>docs</p></html>"},
      {"/v/72f2c8a142/app/app.js", std::string(kAppJs)},
      {"/style.css", "body { color: red; }"},
      {"/data.json", "{\"a\": 1}"},
      {"/raw.bin", "\x01\x02\x03"},
  });
}

// Traced: "writer//" loses one slash and keeps "/writer/". In "a#frag?not-a-query" the '#' cuts
// first, so the later '?' never starts a query. "100%" and "%zz%4" are not valid escapes and stay
// literal. A URL whose origin only begins with the app origin, such as "apple", counts as another
// origin, and so does a foreign scheme; both give the empty path.
TEST(PagePath, CutsOriginQueryFragmentAndOneTrailingSlash) {
  struct Case {
    std::string_view url;
    std::string_view path;
  };
  const Case cases[] = {
      {"kavu://app", ""},
      {"kavu://app/", ""},
      {"kavu://app/writer", "/writer"},
      {"kavu://app/writer/", "/writer"},
      {"kavu://app/writer//", "/writer/"},
      {"kavu://app/a/b.js?x=1#top", "/a/b.js"},
      {"kavu://app/a#frag?not-a-query", "/a"},
      {"kavu://app?q", ""},
      {"kavu://app/app%2Ejs", "/app.js"},
      {"kavu://app/%E2%82%AC", "/\u20AC"},
      {"kavu://app/100%", "/100%"},
      {"kavu://app/%zz%4", "/%zz%4"},
      {"kavu://app/a%20b", "/a b"},
      {"https://example.org/writer", ""},
      {"kavu://apple/writer", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fw::page_path(c.url), c.path) << c.url;
}

// Traced: E0 needs A0..BF next, so in E0 80 80 the lead stands alone and each 80 is a lone
// continuation, three replacements in all. F1 80 80 is a valid but unfinished four-byte prefix, so
// it becomes one replacement and the following E2 82 AC still decodes.
TEST(PagePath, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string_view url;
    std::string_view path;
  };
  // One U+FFFD per maximal subpart of an ill-formed sequence.
  const Case cases[] = {
      {"kavu://app/%FF", "/\uFFFD"},
      {"kavu://app/%C0%AF", "/\uFFFD\uFFFD"},                    // overlong: no valid lead
      {"kavu://app/%E2%82", "/\uFFFD"},                          // truncated at the end
      {"kavu://app/%E2%82x", "/\uFFFDx"},                        // truncated before ASCII
      {"kavu://app/%E0%80%80", "/\uFFFD\uFFFD\uFFFD"},           // overlong three-byte form
      {"kavu://app/%ED%A0%80", "/\uFFFD\uFFFD\uFFFD"},           // surrogate
      {"kavu://app/%F4%90%80%80", "/\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"kavu://app/%F0%9F%98", "/\uFFFD"},
      {"kavu://app/%F0%9F%98%80", "/\U0001F600"},
      {"kavu://app/%F1%80%80%E2%82%AC", "/\uFFFD\u20AC"},
      {"kavu://app/%80%BF", "/\uFFFD\uFFFD"},  // lone continuations
  };
  for (const auto& c : cases) EXPECT_EQ(fw::page_path(c.url), c.path) << c.url;
}

// Both URLs reduce to the empty path, and the empty path asks for the index key first.
TEST(PageRoad, RootAndBareOriginServeTheIndexPage) {
  for (std::string_view url : {"kavu://app/", "kavu://app"}) {
    auto assets = site();
    const auto response = fw::serve_page_request(assets, url, kOrigin);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "text/html");
    EXPECT_EQ(text_of(response.body), kIndex);
    EXPECT_EQ(assets.asked.front(), "/index.html");
  }
}

// The bare path is tried first, then the path plus ".html"; with one trailing slash cut, "writer/"
// walks the same two keys.
TEST(PageRoad, PageWithoutExtensionIsAnsweredByItsHtmlFile) {
  for (std::string_view url : {"kavu://app/writer", "kavu://app/writer/"}) {
    auto assets = site();
    const auto response = fw::serve_page_request(assets, url, kOrigin);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "text/html");
    EXPECT_EQ(text_of(response.body), kWriter);
    EXPECT_EQ(assets.asked, (std::vector<std::string>{"/writer", "/writer.html"}));
  }
}

// A third try appends "/index.html", after the bare path and the ".html" form have both missed.
TEST(PageRoad, FolderIsAnsweredByItsIndexPage) {
  auto assets = site();
  const auto response = fw::serve_page_request(assets, "kavu://app/docs", kOrigin);
  EXPECT_EQ(text_of(response.body), "<html><p>docs</p></html>");
  EXPECT_EQ(assets.asked, (std::vector<std::string>{"/docs", "/docs.html", "/docs/index.html"}));
}

// The decoded path hits on the first key, so one lookup means neither the query nor the escape
// reached the key.
TEST(PageRoad, QueryFragmentAndEscapesDoNotChangeTheFile) {
  for (std::string_view url :
       {"kavu://app/v/72f2c8a142/app/app.js?v=3#main", "kavu://app/v/72f2c8a142/app/app%2Ejs",
        "kavu://app/v/72f2c8a142/app/app%2ejs?x"}) {
    auto assets = site();
    const auto response = fw::serve_page_request(assets, url, kOrigin);
    EXPECT_EQ(response.status, 200) << url;
    EXPECT_EQ(response.content_type, "text/javascript") << url;
    EXPECT_EQ(text_of(response.body), kAppJs) << url;
    EXPECT_EQ(assets.asked.size(), 1u) << url;
  }
}

// A missing file walks all three forms before the index key. Another origin gives the empty path,
// so it goes straight to the index key.
TEST(PageRoad, UnknownPathsAndOtherOriginsGetTheIndexPage) {
  struct Case {
    std::string_view url;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"kavu://app/v/72f2c8a142/viewer/missing.js",
       {"/v/72f2c8a142/viewer/missing.js", "/v/72f2c8a142/viewer/missing.js.html",
        "/v/72f2c8a142/viewer/missing.js/index.html", "/index.html"}},
      {"https://example.org/writer", {"/index.html"}},
  };
  for (const auto& c : cases) {
    auto assets = site();
    const auto response = fw::serve_page_request(assets, c.url, kOrigin);
    EXPECT_EQ(response.status, 200) << c.url;
    // Typed by the index page's bytes, not by the ".js" of the request.
    EXPECT_EQ(response.content_type, "text/html") << c.url;
    EXPECT_EQ(text_of(response.body), kIndex) << c.url;
    EXPECT_EQ(assets.asked, c.asked) << c.url;
  }
}

// Every file here is found under its own key, so the extension of the request sets the type.
TEST(PageRoad, TypeFollowsTheRequestedPathNotTheAnsweringKey) {
  auto assets = site();
  EXPECT_EQ(fw::serve_page_request(assets, "kavu://app/style.css", kOrigin).content_type,
            "text/css");
  EXPECT_EQ(fw::serve_page_request(assets, "kavu://app/data.json", kOrigin).content_type,
            "application/json");
  EXPECT_EQ(fw::serve_page_request(assets, "kavu://app/raw.bin", kOrigin).content_type,
            "application/octet-stream");
}

// Each request is answered twice, once with the app origin and once with an empty one. Only the
// first answer may carry the allow-origin header.
TEST(PageRoad, EveryAnswerCarriesTheOriginAndNoPolicy) {
  auto assets = site();
  for (std::string_view url : {"kavu://app/", "kavu://app/style.css", "kavu://app/nothing"}) {
    const auto response = fw::serve_page_request(assets, url, "kavu://app");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"),
              std::vector<std::string>{"kavu://app"})
        << url;
    // Nothing but the origin and how long the answer may be kept.
    EXPECT_EQ(response.headers.size(), 2u) << url;
    EXPECT_EQ(header(response, "Cache-Control").size(), 1u) << url;
    // A request from outside gets the file (a link back loads) but no
    // origin that would let the outside page read it.
    EXPECT_TRUE(
        header(fw::serve_page_request(assets, url, ""), "Access-Control-Allow-Origin").empty())
        << url;
  }
  // No request here consulted policy hashes, which matches the two-header count.
  EXPECT_EQ(assets.csp_asked, 0);
}

// Long-lived caching applies only to a file actually found under a /v/ folder named like the
// lowercase hex ones here. Uppercase, "latest" or a "vx" prefix are not kept, and neither is the
// index page standing in for a missing file. The request origin never changes the rule.
TEST(PageRoad, OnlyFilesOfABuildsOwnFolderMayBeKeptForGood) {
  constexpr std::string_view kKeep = "public, max-age=31536000, immutable";
  constexpr std::string_view kCheck = "no-cache";
  MapAssets assets({{"/index.html", std::string(kIndex)},
                    {"/app-shell.js", "1"},
                    {"/v/72f2c8a142/app/app.js", std::string(kAppJs)},
                    {"/v/a4a9fbe748/editors/md/studio/index.html", "<p>studio</p>"},
                    {"/v/A4A9FBE748/app/app.js", "2"},
                    {"/v/latest/app.js", "3"},
                    {"/vx/72f2c8a142/app.js", "4"}});
  struct Case {
    std::string_view url;
    std::string_view cache;
  };
  const Case cases[] = {
      {"kavu://app/v/72f2c8a142/app/app.js?x=1", kKeep},
      {"kavu://app/v/a4a9fbe748/editors/md/studio/", kKeep},
      {"kavu://app/v/a4a9fbe748/editors/md/studio/index.html", kKeep},
      // The index page standing in for a missing versioned file.
      {"kavu://app/v/72f2c8a142/app/missing.js", kCheck},
      {"kavu://app/", kCheck},
      {"kavu://app/writer", kCheck},
      {"kavu://app/app-shell.js", kCheck},
      {"kavu://app/v/A4A9FBE748/app/app.js", kCheck},
      {"kavu://app/v/latest/app.js", kCheck},
      {"kavu://app/vx/72f2c8a142/app.js", kCheck},
  };
  for (const auto& c : cases) {
    for (std::string_view origin : {kOrigin, std::string_view()}) {
      const auto response = fw::serve_page_request(assets, c.url, origin);
      EXPECT_EQ(response.status, 200) << c.url;
      EXPECT_EQ(header(response, "Cache-Control"), std::vector<std::string>{std::string(c.cache)})
          << c.url;
    }
  }
}

// Only the HTML answer is repaired: the valid é stays and the lone FF becomes U+FFFD. The PNG
// bytes come back unchanged although they are not UTF-8.
TEST(PageRoad, HtmlAnswersAreRepairedUtf8AndOtherFilesUntouched) {
  const std::string broken_page = "<html>caf\xC3\xA9 \xFF end</html>";
  const std::string broken_binary = "\x89PNG\r\n\x1A\n\xFF\xFE";
  MapAssets assets({{"/index.html", "<html></html>"},
                    {"/broken.html", broken_page},
                    {"/logo.png", broken_binary}});
  const auto page = fw::serve_page_request(assets, "kavu://app/broken", kOrigin);
  EXPECT_EQ(text_of(page.body), "<html>caf\u00E9 \uFFFD end</html>");
  const auto picture = fw::serve_page_request(assets, "kavu://app/logo.png", kOrigin);
  EXPECT_EQ(picture.content_type, "image/png");
  EXPECT_EQ(text_of(picture.body), broken_binary);
}

// Four keys are asked: "/writer", "/writer.html", "/writer/index.html" and "/index.html". The
// error keeps the allow-origin header but gets no Cache-Control.
TEST(PageRoad, NothingAnsweringGivesAnError) {
  MapAssets assets({});
  const auto response = fw::serve_page_request(assets, "kavu://app/writer", kOrigin);
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(assets.asked.size(), 4u);
  ASSERT_EQ(response.headers.size(), 1u);
  EXPECT_EQ(response.headers[0].first, "Access-Control-Allow-Origin");
}

}  // namespace
