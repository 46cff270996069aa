#include "docwin/home_files.hpp"

#include <algorithm>
#include <optional>

#include "docwin/create.hpp"
#include "fw/page_road.hpp"

namespace kavu {

namespace {

// The value of `name="..."` inside one tag's text, when it has one.
std::optional<std::string_view> attribute(std::string_view tag, std::string_view name) {
  for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    const bool starts =
        at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\n' || tag[at - 1] == '\t');
    const std::size_t quote = at + name.size() + 2;  // after `="`
    if (!starts || quote > tag.size() || tag.substr(at + name.size(), 2) != "=\"") continue;
    const std::size_t end = tag.find('"', quote);
    if (end == std::string_view::npos) return std::nullopt;
    return tag.substr(quote, end - quote);
  }
  return std::nullopt;
}

bool own_path(std::string_view path) { return path.starts_with('/') && !path.starts_with("//"); }

}  // namespace

std::vector<std::string> named_page_files(std::string_view html) {
  std::vector<std::string> urls;
  for (std::size_t open = html.find('<'); open != std::string_view::npos;
       open = html.find('<', open + 1)) {
    const std::size_t close = html.find('>', open);
    if (close == std::string_view::npos) break;
    const std::string_view tag = html.substr(open, close - open);
    std::optional<std::string_view> path;
    if (tag.starts_with("<script ")) {
      path = attribute(tag, "src");
    } else if (tag.starts_with("<link ")) {
      const auto rel = attribute(tag, "rel");
      if (rel && (*rel == "stylesheet" || *rel == "modulepreload")) path = attribute(tag, "href");
    }
    if (!path || !own_path(*path)) continue;
    std::string url = std::string(fw::kPageOrigin) + std::string(*path);
    if (std::find(urls.begin(), urls.end(), url) == urls.end()) urls.push_back(std::move(url));
  }
  return urls;
}

void prepare_home_files(const fw::App& app) {
  const std::string home = page_url(std::nullopt);
  std::vector<std::string> urls{home};
  // The page is read here only for its list; the list's own requests and the
  // page's go through the page road like any other.
  if (auto page = app.assets().get(std::string(fw::page_path(home)))) {
    const std::string_view html(reinterpret_cast<const char*>(page->data()), page->size());
    for (auto& url : named_page_files(html)) urls.push_back(std::move(url));
  }
  app.prepare_pages(std::move(urls));
}

}  // namespace kavu
