// Labelled web-view windows. A `Window` is a cheap, copyable handle that any
// thread may use; each operation runs on the main thread (the caller waits
// for it there when it asks for a value) and fails with a text once the
// window is gone.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "fw/basics.hpp"
#include "fw/image.hpp"

namespace fw {

struct Size {
  double width = 0;
  double height = 0;
};

struct WindowConfig {
  std::string label;
  std::string url;  // an address of the page scheme, or any outside address
  std::string title;
  Size inner_size{800, 600};
  std::optional<Size> min_size;
  bool center = false;
  // Runs in the main frame before any script of each page loaded there.
  std::string init_script;
};

// What a backend implements for one window. Calls arrive on the main thread.
class WindowImpl {
 public:
  virtual ~WindowImpl() = default;
  virtual Status show() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  // Takes the window down without asking anyone; the core has already
  // decided that it closes.
  virtual Status destroy() = 0;
  virtual Status minimize() = 0;
  virtual Status toggle_maximize() = 0;
  virtual Status start_dragging() = 0;
  virtual Status set_title(const std::string& title) = 0;
  virtual Status set_icon(ImageView icon) = 0;
  virtual Result<bool> is_focused() = 0;
  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Result<bool> is_minimized() = 0;
  virtual std::string title() = 0;
  virtual std::string url() = 0;
  // Delivers an event to the window's pages (the page global's listeners).
  virtual Status emit(const std::string& event, const JsonText& payload) = 0;
};

class AppCore;

class Window {
 public:
  Window(std::string label, std::weak_ptr<WindowImpl> impl, std::weak_ptr<AppCore> app);

  const std::string& label() const { return label_; }
  // The application the window belongs to; null once it has ended. Window
  // listeners reach the managed state through it.
  std::shared_ptr<AppCore> app_core() const { return app_.lock(); }

  Status show() const;
  Status unminimize() const;
  Status set_focus() const;
  Status close() const;
  Status minimize() const;
  Status toggle_maximize() const;
  Status start_dragging() const;
  Status set_title(std::string title) const;
  Status set_icon(ImageView icon) const;
  Result<bool> is_focused() const;
  Result<bool> is_visible() const;
  Result<bool> is_maximized() const;
  Result<bool> is_minimized() const;
  Result<std::string> title() const;
  Result<std::string> url() const;
  Status emit(const std::string& event, const Json& payload) const;
  Status emit(const std::string& event, const JsonText& payload) const;

 private:
  template <class R, class F>
  R on_main(F f) const;

  std::string label_;
  std::weak_ptr<WindowImpl> impl_;
  std::weak_ptr<AppCore> app_;
};

}  // namespace fw
