// The application handle. Cheap to copy and safe to use from any thread: it
// reaches the managed state, the runtime, the windows and the event channel.
// `Builder` (builder.hpp) makes one; a backend (headless or GTK) runs it.
#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "fw/basics.hpp"
#include "fw/context.hpp"
#include "fw/events.hpp"
#include "fw/runtime.hpp"
#include "fw/state.hpp"
#include "fw/window.hpp"

namespace fw {

class AppCore;
class App;
class Panels;

using RunEventHandler = std::function<void(App&, RunEvent&)>;
using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;

// The page scheme: pages of the application are served from this origin.
inline constexpr std::string_view kPageScheme = "kavu";
inline constexpr std::string_view kPageOrigin = "kavu://app";

class App {
 public:
  explicit App(std::shared_ptr<AppCore> core);

  StateStore& state() const;
  template <class T>
  T& state() const {
    return state().get<T>();
  }
  template <class T>
  T* try_state() const {
    return state().try_get<T>();
  }
  template <class T>
  bool manage(T value) const {
    return state().manage(std::move(value));
  }

  Runtime& runtime() const;
  const Context& context() const;
  const PackageInfo& package_info() const;
  AssetProvider& assets() const;
  // The open and save panels, none when the backend has none. Main thread
  // only; other threads go through `show_panel` (panels.hpp).
  Panels* panels() const;

  Result<std::filesystem::path> data_dir() const;
  Result<std::filesystem::path> cache_dir() const;

  // Answers the page requests for `urls` ahead, on the runtime, and keeps
  // each answer for the first request of its address (a page that is about to
  // load finds its files ready). Each answer is handed out once; what nobody
  // asked for within a minute is dropped.
  void prepare_pages(std::vector<std::string> urls) const;

  // Builds a window; any thread may call this. Fails when the label is taken.
  Result<Window> create_window(WindowConfig config) const;
  std::optional<Window> get_window(const std::string& label) const;
  std::vector<Window> windows() const;  // in order of creation

  // Events to one window by label, or to every window.
  Status emit_to(const std::string& label, const std::string& event, const Json& payload) const;
  Status emit(const std::string& event, const Json& payload) const;
  // The same with a payload written beforehand, sent as it stands.
  Status emit_to(const std::string& label, const std::string& event, const JsonText& payload) const;
  Status emit(const std::string& event, const JsonText& payload) const;

  // Ends the loop with `code`; the run-event handler may still hold it back.
  void exit(int code) const;
  // Asks to quit as the user would (no exit code).
  void request_exit() const;

  bool on_main_thread() const;
  void run_on_main(std::function<void()> task) const;
  // Runs `f` on the main thread and waits for its value (directly when the
  // caller is the main thread).
  template <class F>
  auto run_on_main_sync(F f) const -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (on_main_thread()) return f();
    std::packaged_task<R()> task(std::move(f));
    auto future = task.get_future();
    run_on_main([&task] { task(); });
    return future.get();
  }

  // Runs the event loop on the calling thread until it ends; returns the exit
  // code. `run` does the same and then ends the process with that code.
  int run_return(RunEventHandler handler) const;
  [[noreturn]] void run(RunEventHandler handler) const;

  const std::shared_ptr<AppCore>& core() const { return core_; }

 private:
  std::shared_ptr<AppCore> core_;
};

}  // namespace fw
