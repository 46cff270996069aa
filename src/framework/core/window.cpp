#include "fw/window.hpp"

#include "fw/app_core.hpp"

namespace fw {

namespace {
constexpr const char* kGone = "window not found";
}

Window::Window(std::string label, std::weak_ptr<WindowImpl> impl, std::weak_ptr<AppCore> app)
    : label_(std::move(label)), impl_(std::move(impl)), app_(std::move(app)) {}

// Every operation runs on the main thread, where the backend's widgets live.
template <class R, class F>
R Window::on_main(F f) const {
  auto app = app_.lock();
  if (!app) return fail(kGone);
  return app->app().run_on_main_sync([impl = impl_, f = std::move(f)]() -> R {
    auto window = impl.lock();
    if (!window) return fail(kGone);
    return f(*window);
  });
}

Status Window::show() const {
  return on_main<Status>([](WindowImpl& w) { return w.show(); });
}
Status Window::unminimize() const {
  return on_main<Status>([](WindowImpl& w) { return w.unminimize(); });
}
Status Window::set_focus() const {
  return on_main<Status>([](WindowImpl& w) { return w.set_focus(); });
}
Status Window::minimize() const {
  return on_main<Status>([](WindowImpl& w) { return w.minimize(); });
}
Status Window::toggle_maximize() const {
  return on_main<Status>([](WindowImpl& w) { return w.toggle_maximize(); });
}
Status Window::start_dragging() const {
  return on_main<Status>([](WindowImpl& w) { return w.start_dragging(); });
}
Status Window::set_title(std::string title) const {
  return on_main<Status>([t = std::move(title)](WindowImpl& w) { return w.set_title(t); });
}
Status Window::set_icon(ImageView icon) const {
  return on_main<Status>([icon](WindowImpl& w) { return w.set_icon(icon); });
}
Result<bool> Window::is_focused() const {
  return on_main<Result<bool>>([](WindowImpl& w) { return w.is_focused(); });
}
Result<bool> Window::is_visible() const {
  return on_main<Result<bool>>([](WindowImpl& w) { return w.is_visible(); });
}
Result<bool> Window::is_maximized() const {
  return on_main<Result<bool>>([](WindowImpl& w) { return w.is_maximized(); });
}
Result<bool> Window::is_minimized() const {
  return on_main<Result<bool>>([](WindowImpl& w) { return w.is_minimized(); });
}
Result<std::string> Window::title() const {
  return on_main<Result<std::string>>([](WindowImpl& w) -> Result<std::string> { return w.title(); });
}
Result<std::string> Window::url() const {
  return on_main<Result<std::string>>([](WindowImpl& w) -> Result<std::string> { return w.url(); });
}
Status Window::emit(const std::string& event, const Json& payload) const {
  return emit(event, to_json_text(payload));
}
Status Window::emit(const std::string& event, const JsonText& payload) const {
  return on_main<Status>([&event, &payload](WindowImpl& w) { return w.emit(event, payload); });
}

// Closing asks the window-event handler first, exactly as a click on the
// window's close button would.
Status Window::close() const {
  auto app = app_.lock();
  if (!app || impl_.expired()) return fail(kGone);
  app->app().run_on_main_sync([&app, this] { app->close_window(label_); });
  return {};
}

}  // namespace fw
