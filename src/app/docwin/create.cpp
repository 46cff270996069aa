#include "docwin/create.hpp"

#include <mutex>

#include "docwin/product_icon.hpp"
#include "docwin/wins.hpp"

namespace kavu {

namespace {

constexpr fw::Size kInnerSize{1280, 820};
constexpr fw::Size kMinSize{800, 560};

std::string next_label(fw::App& app, Wins& wins) {
  if (app.windows().empty() && !app.get_window("main")) return "main";
  std::lock_guard lock(wins.next_doc->mu);
  return "doc-" + std::to_string(++wins.next_doc->value);
}

}  // namespace

bool is_valid_new_doc(const std::string& engine) {
  if (engine.empty() || engine.size() > 16) return false;
  for (const char c : engine)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

std::string boot_script(bool solo, const std::optional<std::string>& new_doc) {
  const std::string flag = solo ? "true" : "false";
  if (new_doc && is_valid_new_doc(*new_doc))
    return "window.__KAVU_WIN__ = { solo: " + flag + ", newDoc: '" + *new_doc + "' };";
  return "window.__KAVU_WIN__ = { solo: " + flag + " };";
}

std::string page_url(const std::optional<std::string>& page) {
  const std::string name = page && is_known_page(*page) ? *page : "index.html";
  return std::string(fw::kPageOrigin) + "/" + name;
}

fw::Result<fw::Window> create_doc_window(fw::App& app, std::optional<std::string> page,
                                         std::vector<std::string> paths, bool solo,
                                         std::optional<std::string> new_doc) {
  // The label is chosen and the window built in one step on the main thread:
  // two creations racing from worker threads would otherwise both see no
  // window, both take "main", and the loser's queued paths would replace the
  // winner's.
  return app.run_on_main_sync([&]() -> fw::Result<fw::Window> {
    Wins& wins = app.state<Wins>();
    const std::string label = next_label(app, wins);
    if (!paths.empty()) {
      std::lock_guard lock(wins.opened->mu);
      wins.opened->queues[label] = std::move(paths);
    }
    fw::WindowConfig config;
    config.label = label;
    config.url = page_url(page);
    config.title = "KAVU Suite";
    config.inner_size = kInnerSize;
    config.min_size = kMinSize;
    config.center = label == "main";
    config.init_script = boot_script(solo, new_doc);
    auto window = app.create_window(std::move(config));
    if (!window) return window;

    const std::string product = page && is_known_page(*page) ? *page : "suite";
    set_icon_for_product(*window, product);
    {
      std::lock_guard lock(wins.wins->mu);
      wins.wins->records[label] = WinRecord{.product = product, .solo = solo};
    }
    (void)window->set_focus();
    return window;
  });
}

}  // namespace kavu
