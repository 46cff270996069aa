// The seam between the framework and a platform. A backend owns the main
// loop and the windows; it reports what happens to them through `AppCore`
// and never knows the application. Two live side by side: headless (for
// tests, everything in memory) and GTK (WebKitGTK web views).
#pragma once

#include <functional>
#include <memory>

#include "fw/basics.hpp"
#include "fw/window.hpp"

namespace fw {

class AppCore;

class Backend {
 public:
  virtual ~Backend() = default;

  // Called once by the build, on the main thread, before any plugin setup.
  virtual Status init(AppCore& core) = 0;
  // Queues `task` for the main thread; any thread may call this.
  virtual void post_main(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;
  // Main thread only. The window reports its events through the core.
  virtual Result<std::shared_ptr<WindowImpl>> create_window(const WindowConfig& config) = 0;
  // Runs the loop on the main thread until `quit_loop`; returns the code.
  virtual int run_loop() = 0;
  // Main thread only: ends the loop once the current event is handled.
  virtual void quit_loop(int code) = 0;
};

}  // namespace fw
