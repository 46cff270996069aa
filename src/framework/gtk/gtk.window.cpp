#include "gtk.window.impl.hpp"

#include <cstdio>
#include <string_view>
#include <utility>

#include "fw/app_core.hpp"
#include "gtk.backend.impl.hpp"
#include "gtk.script.impl.hpp"

namespace fw::gtk {

namespace {

constexpr const char* kLabelKey = "kavu-label";
constexpr const char* kNavigationKey = "kavu-navigation";

std::string gone_text() { return "window closed"; }

// Fills the view's own content manager, before its first page of the window loads.
void add_page_scripts(WebKitUserContentManager* manager, AppCore& core,
                      const WindowConfig& config) {
  auto add = [manager](const std::string& source, WebKitUserContentInjectedFrames frames) {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  };
  // Every frame learns its window's label before the page API reads it.
  add(label_script(config.label), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  for (std::string_view source : core.context().global_page_scripts)
    add(std::string(source), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  if (!config.init_script.empty()) add(config.init_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
}

GtkWidget* new_view(WebKitWebContext* context) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager, nullptr));
  g_object_unref(manager);
  return view;
}

int whole_pixels(double value) { return value < 1 ? 1 : static_cast<int>(value + 0.5); }

// With the page console on, the main frame's finished loads go to the same stream, so start-up
// can be timed against the page's own lines.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  // A window that took over a started view may see that view's blank page end.
  if (uri && std::string_view(uri) == "about:blank") return;
  std::fprintf(stderr, "[fw] load-finished %s\n", uri ? uri : "");
}

// While a navigation is under way the view still names the page it leaves;
// noting where it goes lets the page scheme tell a navigation back to the
// application from a request of the outside page that is still shown.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  g_object_set_data_full(G_OBJECT(view), kNavigationKey, g_strdup(uri ? uri : ""), g_free);
  return FALSE;  // WebKit's own decision
}

void on_navigation_committed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) g_object_set_data(G_OBJECT(view), kNavigationKey, nullptr);
}

}  // namespace

std::string view_navigation(WebKitWebView* view) {
  if (!view) return {};
  const auto* uri = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kNavigationKey));
  return uri ? std::string(uri) : std::string();
}

std::string view_label(WebKitWebView* view) {
  if (!view) return {};
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey));
  return label ? std::string(label) : std::string();
}

WebKitWebView* make_warm_view(WebKitWebContext* context) {
  GtkWidget* view = new_view(context);
  g_object_ref_sink(view);
  // Loading anything starts the web process; a blank page costs it nothing
  // more and commits no site, so the first real page stays in that process.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
  return WEBKIT_WEB_VIEW(view);
}

Result<std::shared_ptr<GtkWindowImpl>> GtkWindowImpl::create(AppCore& core, GtkApplication* app,
                                                             WebKitWebContext* context,
                                                             const WindowConfig& config,
                                                             WebKitWebView* warm) {
  if (!app || !context) return fail("the main loop is not running yet");
  auto impl = std::make_shared<GtkWindowImpl>(core, config.label);

  GtkWidget* view = warm ? GTK_WIDGET(warm) : new_view(context);
  add_page_scripts(webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view)), core, config);
  g_object_set_data_full(G_OBJECT(view), kLabelKey, g_strdup(config.label.c_str()), g_free);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_navigation_committed), nullptr);

  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (g_getenv("KAVU_WEB_CONSOLE")) {
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  }

  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), whole_pixels(config.inner_size.width),
                              whole_pixels(config.inner_size.height));
  if (config.min_size) {
    GdkGeometry geometry{};
    geometry.min_width = whole_pixels(config.min_size->width);
    geometry.min_height = whole_pixels(config.min_size->height);
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (config.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), view);
  if (warm) g_object_unref(warm);  // the window holds it now

  impl->window_ = window;
  impl->view_ = WEBKIT_WEB_VIEW(view);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), impl.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), impl.get());

  webkit_web_view_load_uri(impl->view_, config.url.c_str());
  gtk_widget_show_all(window);
  return impl;
}

GtkWindowImpl::GtkWindowImpl(AppCore& core, std::string label)
    : core_(core), label_(std::move(label)) {}

GtkWindowImpl::~GtkWindowImpl() {
  // The core let go of a window that still stands (the application is
  // ending): take it down without telling anyone.
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    GtkWidget* window = std::exchange(window_, nullptr);
    view_ = nullptr;
    gtk_widget_destroy(window);
  }
}

Status GtkWindowImpl::alive() const {
  if (!window_) return fail(gone_text());
  return {};
}

gboolean GtkWindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* impl = static_cast<GtkWindowImpl*>(self);
  // GTK never destroys the window by itself: the core may hold it open, and
  // when it agrees the window is taken down here.
  guarded([impl] {
    auto keep = impl->shared_from_this();
    if (impl->core_.close_requested(impl->label_)) (void)impl->destroy();
  });
  return TRUE;
}

void GtkWindowImpl::on_destroy(GtkWidget*, gpointer self) {
  auto* impl = static_cast<GtkWindowImpl*>(self);
  AppCore& core = impl->core_;
  const std::string label = impl->label_;
  if (impl->view_) g_object_set_data(G_OBJECT(impl->view_), kLabelKey, nullptr);
  impl->window_ = nullptr;
  impl->view_ = nullptr;
  // May release the last reference to `impl`.
  guarded([&core, &label] { core.window_destroyed(label); });
}

Status GtkWindowImpl::show() {
  if (auto ok = alive(); !ok) return ok;
  gtk_widget_show(window_);
  return {};
}

Status GtkWindowImpl::unminimize() {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_deiconify(GTK_WINDOW(window_));
  return {};
}

Status GtkWindowImpl::set_focus() {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_present(GTK_WINDOW(window_));
  return {};
}

Status GtkWindowImpl::destroy() {
  if (auto ok = alive(); !ok) return ok;
  gtk_widget_destroy(window_);
  return {};
}

Status GtkWindowImpl::minimize() {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_iconify(GTK_WINDOW(window_));
  return {};
}

Status GtkWindowImpl::toggle_maximize() {
  if (auto ok = alive(); !ok) return ok;
  if (gtk_window_is_maximized(GTK_WINDOW(window_))) {
    gtk_window_unmaximize(GTK_WINDOW(window_));
  } else {
    gtk_window_maximize(GTK_WINDOW(window_));
  }
  return {};
}

Status GtkWindowImpl::start_dragging() {
  if (auto ok = alive(); !ok) return ok;
  // The page asks after its own pointer press, so the pointer is still where
  // the drag begins; the window manager takes over from there.
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return fail("no pointer to drag the window with");
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, gtk_get_current_event_time());
  return {};
}

Status GtkWindowImpl::set_title(const std::string& title) {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  return {};
}

Status GtkWindowImpl::set_icon(ImageView icon) {
  if (auto ok = alive(); !ok) return ok;
  const std::size_t need = std::size_t{icon.width} * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < need)
    return fail("the icon's pixels do not fill its size");
  // GTK may keep the pixbuf past the caller's pixels, so it gets a copy.
  GBytes* pixels = g_bytes_new(icon.rgba.data(), need);
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(pixels);
  gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
  g_object_unref(pixbuf);
  return {};
}

Result<bool> GtkWindowImpl::is_focused() {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return gtk_window_is_active(GTK_WINDOW(window_)) != FALSE;
}

Result<bool> GtkWindowImpl::is_visible() {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return gtk_widget_get_visible(window_) != FALSE;
}

Result<bool> GtkWindowImpl::is_maximized() {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  return gtk_window_is_maximized(GTK_WINDOW(window_)) != FALSE;
}

Result<bool> GtkWindowImpl::is_minimized() {
  if (auto ok = alive(); !ok) return std::unexpected(ok.error());
  GdkWindow* surface = gtk_widget_get_window(window_);
  if (!surface) return false;
  return (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

std::string GtkWindowImpl::title() {
  if (!window_) return {};
  const char* text = gtk_window_get_title(GTK_WINDOW(window_));
  return text ? std::string(text) : std::string();
}

std::string GtkWindowImpl::url() {
  if (!view_) return {};
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? std::string(uri) : std::string();
}

Status GtkWindowImpl::emit(const std::string& event, const JsonText& payload) {
  if (auto ok = alive(); !ok) return ok;
  const std::string script = dispatch_script(event, payload);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return {};
}

}  // namespace fw::gtk
