#include "docwin/launch.hpp"

#include <chrono>
#include <cstdio>

namespace kavu {

void launch_window_task(fw::App app) {
  app.runtime().spawn_after(std::chrono::milliseconds(600), [app] {
    if (!app.windows().empty()) return;
    fw::WindowConfig config;
    config.label = "main";
    config.url = std::string(fw::kPageOrigin) + "/index.html";
    config.title = "KAVU Suite";
    config.inner_size = {1280, 820};
    config.min_size = fw::Size{800, 560};
    config.center = true;
    auto window = app.create_window(std::move(config));
    if (!window) std::fprintf(stderr, "[kavu-app] 창을 만들지 못했습니다: %s\n", window.error().c_str());
    else (void)window->set_focus();
  });
}

}  // namespace kavu
