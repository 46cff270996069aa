#include "fw/app.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "fw/app_core.hpp"
#include "fw/panels.hpp"
#include "fw/paths.hpp"

namespace fw {

App::App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

StateStore& App::state() const { return core_->state(); }
Runtime& App::runtime() const { return core_->runtime(); }
const Context& App::context() const { return core_->context(); }
const PackageInfo& App::package_info() const { return core_->context().package_info; }
AssetProvider& App::assets() const { return *core_->context().assets; }
Panels* App::panels() const { return core_->panels(); }

std::optional<std::filesystem::path> show_panel(const App& app, const PanelRequest& request) {
  return app.run_on_main_sync([&app, &request] {
    Panels* panels = app.panels();
    if (panels == nullptr) throw Fault("this application has no file panels");
    return panels->show(request);
  });
}

Result<std::filesystem::path> App::data_dir() const {
  return fw::data_dir(core_->context().config.identifier);
}
Result<std::filesystem::path> App::cache_dir() const {
  return fw::cache_dir(core_->context().config.identifier);
}

void App::prepare_pages(std::vector<std::string> urls) const {
  // Weak: a task must never be the one that ends the core, whose runtime it runs on.
  runtime().spawn([weak = std::weak_ptr<AppCore>(core_), urls = std::move(urls)] {
    for (const auto& url : urls)
      if (auto core = weak.lock()) core->prepare_page(url);
  });
  runtime().spawn_after(std::chrono::minutes(1), [weak = std::weak_ptr<AppCore>(core_)] {
    if (auto core = weak.lock()) core->drop_prepared_pages();
  });
}

Result<Window> App::create_window(WindowConfig config) const {
  return core_->create_window(std::move(config));
}
std::optional<Window> App::get_window(const std::string& label) const {
  return core_->find_window(label);
}
std::vector<Window> App::windows() const { return core_->windows(); }

Status App::emit_to(const std::string& label, const std::string& event, const Json& payload) const {
  return emit_to(label, event, to_json_text(payload));
}

Status App::emit(const std::string& event, const Json& payload) const {
  return emit(event, to_json_text(payload));
}

Status App::emit_to(const std::string& label, const std::string& event,
                    const JsonText& payload) const {
  auto window = get_window(label);
  if (!window) return fail("window not found");
  return window->emit(event, payload);
}

Status App::emit(const std::string& event, const JsonText& payload) const {
  for (const auto& window : windows()) (void)window.emit(event, payload);
  return {};
}

void App::exit(int code) const {
  auto core = core_;
  run_on_main([core, code] { core->exit_requested(code); });
}

void App::request_exit() const {
  auto core = core_;
  run_on_main([core] { core->exit_requested(std::nullopt); });
}

bool App::on_main_thread() const { return core_->backend().on_main_thread(); }
void App::run_on_main(std::function<void()> task) const {
  core_->backend().post_main(std::move(task));
}

int App::run_return(RunEventHandler handler) const {
  core_->set_run_handler(std::move(handler));
  return core_->backend().run_loop();
}

void App::run(RunEventHandler handler) const {
  const int code = run_return(std::move(handler));
  // The process ends here, as the loop asked; threads of the runtime are not
  // joined because some may be blocked on a network read.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace fw
