// Every address a page loads from the page scheme is turned into an asset key
// here. Pages are addressed without their extension ("writer" is answered by
// "/writer.html") and every unknown path falls back to the index page, so the
// front end's own router can take over.
#include "fw/page_road.hpp"

#include "fw/app.hpp"
#include "url_text.hpp"

namespace fw {
namespace {

constexpr std::string_view kFallbackKey = "/index.html";
constexpr std::string_view kNoAnswer = "no asset answers this page request";

std::string key_of(std::string_view path) {
  if (path.starts_with('/')) return std::string(path);
  std::string key = "/";
  key += path;
  return key;
}

bool ends_with_html(std::string_view key) { return key.ends_with(".html"); }

// A file below "/v/<build id>/" never changes under that address (a new build serves another
// id), so a page may keep it for good; every other answer (the pages, the unversioned files and
// whatever the index page stands in for) is checked again before it is used a second time.
bool versioned(std::string_view key) {
  constexpr std::string_view kPrefix = "/v/";
  if (!key.starts_with(kPrefix)) return false;
  key.remove_prefix(kPrefix.size());
  const auto slash = key.find('/');
  if (slash == 0 || slash == std::string_view::npos || slash + 1 == key.size()) return false;
  for (const char c : key.substr(0, slash))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

constexpr std::string_view kKeepForGood = "public, max-age=31536000, immutable";
constexpr std::string_view kCheckFirst = "no-cache";

}  // namespace

std::string page_path(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  if (!url.starts_with(kPageOrigin)) return {};
  url.remove_prefix(kPageOrigin.size());
  // "kavu://apple/x" shares the origin's text but not its host.
  if (!url.empty() && url.front() != '/') return {};
  if (url.ends_with('/')) url.remove_suffix(1);
  return page::utf8_lossy(page::percent_decode(url));
}

PageResponse serve_page_request(AssetProvider& assets, std::string_view url,
                                std::string_view origin) {
  std::string path = page_path(url);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  const std::string key = key_of(path);
  const std::string candidates[] = {key, key + ".html", key + "/index.html",
                                    std::string(kFallbackKey)};
  std::optional<Bytes> body;
  const std::string* answered = nullptr;
  for (const auto& candidate : candidates) {
    body = assets.get(candidate);
    if (body) {
      answered = &candidate;
      break;
    }
  }

  PageResponse response;
  if (!origin.empty())
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  if (!body) {
    response.status = 500;
    response.content_type = "text/plain";
    response.body.assign(kNoAnswer.begin(), kNoAnswer.end());
    return response;
  }

  response.headers.emplace_back("Cache-Control",
                                std::string(versioned(*answered) ? kKeepForGood : kCheckFirst));
  response.content_type = content_type_for(path, *body);
  if (ends_with_html(*answered)) {
    std::string text = page::utf8_lossy(*body);
    response.body.assign(text.begin(), text.end());
  } else {
    response.body = std::move(*body);
  }
  return response;
}

}  // namespace fw
