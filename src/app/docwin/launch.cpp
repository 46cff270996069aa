#include "docwin/launch.hpp"

#include "docwin/home_files.hpp"
#include "docwin/route.hpp"

namespace kavu {

void launch_window_task(fw::App app) {
  // The wait is the runtime's timer, so no worker sleeps through it.
  app.runtime().spawn_after(kLaunchDelay, [app]() mutable {
    if (!app.windows().empty()) return;
    route_open_paths(app, {}, std::nullopt, std::nullopt);
  });
  // Whatever opens first (the home, or a file's window, which shows the same
  // page) finds the page's files read during the wait.
  app.runtime().spawn([app] { prepare_home_files(app); });
}

void opened_files_task(fw::App app, std::vector<std::string> paths) {
  route_open_paths(app, std::move(paths), std::nullopt, std::nullopt);
}

}  // namespace kavu
