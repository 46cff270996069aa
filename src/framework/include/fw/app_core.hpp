// The shared heart of an application, seen by backends. Backends report what
// happens (loop ready, page calls, page requests, close requests, destroyed
// windows, exit requests) and the core turns it into handler calls.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fw/app.hpp"
#include "fw/backend.hpp"
#include "fw/invoke.hpp"
#include "fw/page_road.hpp"
#include "fw/panels.hpp"
#include "fw/plugin.hpp"

namespace fw {

class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  struct Handlers {
    WindowEventHandler window_event;
    std::function<Status(App&)> setup;
    std::function<bool(App&, Invoke&)> invoke;
    std::vector<Plugin> plugins;
    // Open and save panels; none on a backend that cannot show them.
    std::unique_ptr<Panels> panels;
  };

  AppCore(std::unique_ptr<Backend> backend, std::unique_ptr<StateStore> state, Context context,
          Handlers handlers);
  ~AppCore();

  App app() { return App(shared_from_this()); }
  Backend& backend() { return *backend_; }
  StateStore& state() { return *state_; }
  Runtime& runtime() { return *runtime_; }
  const Context& context() const { return context_; }
  Panels* panels() { return handlers_.panels.get(); }

  // --- reported by the backend, on the main thread ---
  // The loop runs: the provider's setup, the setup step, then Ready.
  void loop_ready();
  // A page called a command; answered through the call's responder.
  void page_call(Invoke call);
  // The user (or the system) asked to close a window. Returns whether it may
  // close; when it may, the backend destroys it.
  bool close_requested(const std::string& label);
  // A window is gone for good.
  void window_destroyed(const std::string& label);
  // A quit request; `code` none means "as the user asked".
  void exit_requested(std::optional<int> code);
  // Any other run event (files opened, re-activation, ...).
  void run_event(RunEvent event);

  // --- reported by the backend, on a runtime worker ---
  PageResponse page_request(std::string_view url, std::string_view origin);

  // --- used by App::prepare_pages, on a runtime worker ---
  void prepare_page(const std::string& url);
  void drop_prepared_pages();

  // --- used by App and Window ---
  Result<Window> create_window(WindowConfig config);
  std::optional<Window> find_window(const std::string& label);
  std::vector<Window> windows();
  std::shared_ptr<WindowImpl> window_impl(const std::string& label);
  void close_window(const std::string& label);
  void set_run_handler(RunEventHandler handler) { run_handler_ = std::move(handler); }
  Status build();  // backend init and plugin setup

 private:
  void dispatch_plugin_call(Invoke& call);
  void dispatch_builtin(const std::string& plugin, const std::string& command, Invoke& call);

  std::unique_ptr<Backend> backend_;
  std::unique_ptr<StateStore> state_;
  std::unique_ptr<Runtime> runtime_;
  Context context_;
  Handlers handlers_;
  RunEventHandler run_handler_;
  bool exiting_ = false;

  std::mutex prepared_mu_;
  std::map<std::string, PageResponse, std::less<>> prepared_;  // by address, no origin yet

  std::mutex windows_mu_;
  std::vector<std::pair<std::string, std::shared_ptr<WindowImpl>>> windows_;
};

}  // namespace fw
