#include "docwin/window_commands.hpp"

#include <cstdio>

#include "docwin/create.hpp"
#include "docwin/file_grant.hpp"
#include "docwin/product_icon.hpp"
#include "docwin/route.hpp"

namespace kavu {

fw::Status open_paths(fw::App& app, const fw::Window& window, std::vector<std::string> paths,
                      bool here, bool detach) {
  // Granted first, so that the page may read each file as soon as it gets it.
  for (const auto& path : paths) grant_file(app, path);
  if (detach) {
    route_open_paths(app, std::move(paths), std::nullopt, window.label());
  } else {
    route_open_paths(app, std::move(paths),
                     here ? std::optional<std::string>(window.label()) : std::nullopt,
                     std::nullopt);
  }
  return {};
}

fw::Status new_window(fw::App& app, const std::string& rail, std::optional<std::string> engine) {
  std::optional<std::string> page;
  if (is_known_page(rail)) page = rail;
  auto made = create_doc_window(app, std::move(page), {}, true, std::move(engine));
  if (!made) std::fprintf(stderr, "[kavu-app] 창을 만들지 못했습니다: %s\n", made.error().c_str());
  return {};
}

}  // namespace kavu
