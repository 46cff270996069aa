// The GTK backend's private parts, shared by its files: the GtkApplication
// that owns the main loop, the one web context behind every window, and the
// helpers that move work onto the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fw/backend.hpp"

namespace fw {
class AppCore;
}

namespace fw::gtk {

// Queues `task` on the default main context; it never runs inline, even when
// the caller is the main thread, so no caller is re-entered while it holds a
// lock. Usable before the backend exists and after it is gone.
void post_idle(std::function<void()> task);

// Whether the calling thread is the one that runs the main loop.
bool main_thread_now();

// A program fault on the main thread: the message on standard error, then
// the process ends with status 101.
[[noreturn]] void main_thread_fault(const char* what);

// Runs `body` from a GLib callback, where no exception may pass.
template <class F>
void guarded(F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    main_thread_fault(e.what());
  } catch (...) {
    main_thread_fault("unknown fault");
  }
}

class GtkBackend final : public Backend {
 public:
  GtkBackend(std::string application_id, std::vector<std::string> argv);
  ~GtkBackend() override;

  Status init(AppCore& core) override;
  void post_main(std::function<void()> task) override;
  bool on_main_thread() const override;
  Result<std::shared_ptr<WindowImpl>> create_window(const WindowConfig& config) override;
  int run_loop() override;
  void quit_loop(int code) override;

  AppCore& core() const { return *core_; }

 private:
  static void on_startup(GApplication* app, gpointer self);
  static void on_activate(GApplication* app, gpointer self);
  static void on_open(GApplication* app, GFile** files, gint count, const gchar* hint,
                      gpointer self);
  static void on_quit_action(GSimpleAction* action, GVariant* parameter, gpointer self);
  static void on_query_end(GtkApplication* app, gpointer self);
  static gboolean on_unix_signal(gpointer self);

  void start_web_context();
  bool any_window_visible() const;

  std::string application_id_;
  std::vector<std::string> argv_;
  AppCore* core_ = nullptr;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  // Until the first window takes it: a view whose web process is starting.
  WebKitWebView* warm_view_ = nullptr;
  std::vector<guint> signal_sources_;
  // The first launch's own "activate" or "open" has been seen; later ones
  // come from later launches.
  bool launched_ = false;
  bool held_ = false;
  bool core_started_ = false;  // startup ran here, not in another instance
  int exit_code_ = 0;
};

}  // namespace fw::gtk
