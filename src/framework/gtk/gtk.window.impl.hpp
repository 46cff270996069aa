// One application window: a GtkApplicationWindow holding one WebKitWebView
// with a content manager of its own, so the scripts of one window never leak
// into another. The view carries the window's label, which is how the page
// scheme learns which window a page call came from.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "fw/window.hpp"

namespace fw {
class AppCore;
}

namespace fw::gtk {

// The label a view was made for, or empty for a view that is not ours or
// whose window is gone.
std::string view_label(WebKitWebView* view);
// The address the view's main frame is navigating to, from the navigation's
// decision until it commits; empty otherwise.
std::string view_navigation(WebKitWebView* view);

// A view of `context` that shows nothing yet, made so that its web process
// starts before any window asks for one. Owned by the caller.
WebKitWebView* make_warm_view(WebKitWebContext* context);

class GtkWindowImpl final : public WindowImpl, public std::enable_shared_from_this<GtkWindowImpl> {
 public:
  // `warm`, when given, is a view from `make_warm_view` that the window takes
  // over instead of making its own.
  static Result<std::shared_ptr<GtkWindowImpl>> create(AppCore& core, GtkApplication* app,
                                                       WebKitWebContext* context,
                                                       const WindowConfig& config,
                                                       WebKitWebView* warm = nullptr);
  GtkWindowImpl(AppCore& core, std::string label);
  ~GtkWindowImpl() override;

  Status show() override;
  Status unminimize() override;
  Status set_focus() override;
  Status destroy() override;
  Status minimize() override;
  Status toggle_maximize() override;
  Status start_dragging() override;
  Status set_title(const std::string& title) override;
  Status set_icon(ImageView icon) override;
  Result<bool> is_focused() override;
  Result<bool> is_visible() override;
  Result<bool> is_maximized() override;
  Result<bool> is_minimized() override;
  std::string title() override;
  std::string url() override;
  Status emit(const std::string& event, const JsonText& payload) override;

 private:
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  Status alive() const;

  AppCore& core_;
  std::string label_;
  GtkWidget* window_ = nullptr;  // null once destroyed
  WebKitWebView* view_ = nullptr;
};

}  // namespace fw::gtk
