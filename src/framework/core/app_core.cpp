#include "fw/app_core.hpp"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "fw/acl.hpp"

namespace fw {

namespace {

unsigned worker_count() { return std::max(2u, std::thread::hardware_concurrency()); }
// Blocking work includes panels the user may leave open and long downloads,
// so the pool is generous; idle threads cost little.
constexpr unsigned kBlockingThreads = 32;

std::string not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace

AppCore::AppCore(std::unique_ptr<Backend> backend, std::unique_ptr<StateStore> state,
                 Context context, Handlers handlers)
    : backend_(std::move(backend)),
      state_(std::move(state)),
      runtime_(std::make_unique<Runtime>(worker_count(), kBlockingThreads)),
      context_(std::move(context)),
      handlers_(std::move(handlers)) {}

AppCore::~AppCore() { runtime_->shutdown(); }

Status AppCore::build() {
  if (auto ready = backend_->init(*this); !ready) return ready;
  App handle = app();
  for (auto& plugin : handlers_.plugins) {
    if (!plugin.setup) continue;
    if (auto done = plugin.setup(handle); !done)
      return fail("plugin " + plugin.name + " failed to set up: " + done.error());
  }
  return {};
}

void AppCore::loop_ready() {
  App handle = app();
  context_.assets->setup(handle);
  if (handlers_.setup) {
    if (auto done = handlers_.setup(handle); !done) {
      std::fprintf(stderr, "[fw] the setup step failed: %s\n", done.error().c_str());
      exit_requested(101);
      return;
    }
  }
  run_event(run_event::Ready{});
}

void AppCore::run_event(RunEvent event) {
  if (!run_handler_) return;
  App handle = app();
  run_handler_(handle, event);
}

void AppCore::exit_requested(std::optional<int> code) {
  if (exiting_) return;
  RunEvent event = run_event::ExitRequested{code};
  if (run_handler_) {
    App handle = app();
    run_handler_(handle, event);
  }
  if (std::get<run_event::ExitRequested>(event).prevented) return;
  exiting_ = true;
  run_event(run_event::Exit{});
  backend_->quit_loop(code.value_or(0));
}

Result<Window> AppCore::create_window(WindowConfig config) {
  auto self = shared_from_this();
  return app().run_on_main_sync([self, config = std::move(config)]() -> Result<Window> {
    if (self->find_window(config.label))
      return fail("a window labelled '" + config.label + "' already exists");
    auto impl = self->backend_->create_window(config);
    if (!impl) return std::unexpected(impl.error());
    if (!self->context_.default_window_icon.rgba.empty())
      (void)(*impl)->set_icon(self->context_.default_window_icon);
    {
      std::lock_guard lock(self->windows_mu_);
      self->windows_.emplace_back(config.label, *impl);
    }
    return Window(config.label, *impl, self);
  });
}

std::shared_ptr<WindowImpl> AppCore::window_impl(const std::string& label) {
  std::lock_guard lock(windows_mu_);
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [&label](const auto& entry) { return entry.first == label; });
  return it == windows_.end() ? nullptr : it->second;
}

std::optional<Window> AppCore::find_window(const std::string& label) {
  auto impl = window_impl(label);
  if (!impl) return std::nullopt;
  return Window(label, impl, weak_from_this());
}

std::vector<Window> AppCore::windows() {
  std::lock_guard lock(windows_mu_);
  std::vector<Window> list;
  list.reserve(windows_.size());
  for (const auto& [label, impl] : windows_) list.emplace_back(label, impl, weak_from_this());
  return list;
}

bool AppCore::close_requested(const std::string& label) {
  auto window = find_window(label);
  if (!window) return true;
  WindowEvent event = window_event::CloseRequested{};
  if (handlers_.window_event) handlers_.window_event(*window, event);
  return !std::get<window_event::CloseRequested>(event).prevented;
}

void AppCore::close_window(const std::string& label) {
  auto impl = window_impl(label);
  if (impl && close_requested(label)) (void)impl->destroy();
}

void AppCore::window_destroyed(const std::string& label) {
  std::shared_ptr<WindowImpl> impl;
  bool none_left = false;
  {
    std::lock_guard lock(windows_mu_);
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [&label](const auto& entry) { return entry.first == label; });
    if (it == windows_.end()) return;
    impl = std::move(it->second);
    windows_.erase(it);
    none_left = windows_.empty();
  }
  // The handle still names the window, but every operation on it now fails.
  Window gone(label, std::weak_ptr<WindowImpl>(), weak_from_this());
  WindowEvent event = window_event::Destroyed{};
  if (handlers_.window_event) handlers_.window_event(gone, event);
  impl.reset();
  if (none_left) exit_requested(std::nullopt);
}

PageResponse AppCore::page_request(std::string_view url, std::string_view origin) {
  {
    std::lock_guard lock(prepared_mu_);
    if (auto it = prepared_.find(url); it != prepared_.end()) {
      PageResponse response = std::move(it->second);
      prepared_.erase(it);
      // Prepared before anyone asked, so for no origin: the asker's goes on now.
      if (!origin.empty())
        response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
      return response;
    }
  }
  return serve_page_request(*context_.assets, url, origin);
}

void AppCore::prepare_page(const std::string& url) {
  {
    std::lock_guard lock(prepared_mu_);
    if (prepared_.contains(url)) return;
  }
  PageResponse response = serve_page_request(*context_.assets, url, {});
  std::lock_guard lock(prepared_mu_);
  prepared_.try_emplace(url, std::move(response));
}

void AppCore::drop_prepared_pages() {
  std::lock_guard lock(prepared_mu_);
  prepared_.clear();
}

void AppCore::page_call(Invoke call) {
  try {
    if (const Json* args = std::get_if<Json>(&call.body)) {
      if (auto depth = check_args_depth(*args); !depth) return call.responder.reject(depth.error());
    }
    if (call.command.starts_with("plugin:")) {
      dispatch_plugin_call(call);
      return;
    }
    // The application's own commands have no manifest: local pages reach
    // them directly, outside pages never.
    if (!call.local) return call.responder.reject(acl_refusal(call.command));
    App handle = app();
    if (!handlers_.invoke || !handlers_.invoke(handle, call))
      call.responder.reject(not_found(call.command));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[fw] command %s failed: %s\n", call.command.c_str(), e.what());
    call.responder.reject(e.what());
  }
}

void AppCore::dispatch_plugin_call(Invoke& call) {
  const std::string key = call.command;
  const auto bar = key.find('|');
  if (bar == std::string::npos) return call.responder.reject(not_found(key));
  const std::string plugin = key.substr(7, bar - 7);
  const std::string command = key.substr(bar + 1);
  if (!context_.permissions.allows(key, call.window.label(), call.local))
    return call.responder.reject(acl_refusal(key));
  if (plugin == "window" || plugin == "app" || plugin == "event")
    return dispatch_builtin(plugin, command, call);
  auto it = std::find_if(handlers_.plugins.begin(), handlers_.plugins.end(),
                         [&plugin](const Plugin& p) { return p.name == plugin; });
  if (it == handlers_.plugins.end())
    return call.responder.reject("plugin " + plugin + " not found");
  call.command = command;
  App handle = app();
  if (!it->invoke_handler || !it->invoke_handler(handle, call))
    call.responder.reject(not_found(command));
}

}  // namespace fw
