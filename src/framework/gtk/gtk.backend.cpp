// The GTK backend's application side: one GtkApplication per process, unique
// on the session bus, which turns launches, activations, Ctrl+Q, signals and
// the session's end into the core's run events and exit requests.
#include "gtk.backend.impl.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "fw/app_core.hpp"
#include "fw/gtk.hpp"
#include "gtk.scheme.impl.hpp"
#include "gtk.window.impl.hpp"

namespace fw::gtk {

namespace {

std::thread::id g_main_thread;

gboolean run_task(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  guarded(*task);
  return G_SOURCE_REMOVE;
}

void drop_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

std::vector<std::string> own_command_line() {
  std::vector<std::string> args;
  gchar* text = nullptr;
  gsize size = 0;
  if (g_file_get_contents("/proc/self/cmdline", &text, &size, nullptr)) {
    // Arguments end with a NUL each.
    for (gsize start = 0; start < size;) {
      std::string arg(text + start);
      start += arg.size() + 1;
      args.push_back(std::move(arg));
    }
    g_free(text);
  }
  if (args.empty()) args.emplace_back("kavu");
  return args;
}

}  // namespace

void post_idle(std::function<void()> task) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_task, new std::function<void()>(std::move(task)), drop_task);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

bool main_thread_now() { return std::this_thread::get_id() == g_main_thread; }

void main_thread_fault(const char* what) {
  std::fprintf(stderr, "[fw] fault on the main thread: %s\n", what);
  std::fflush(stderr);
  std::_Exit(101);
}

GtkBackend::GtkBackend(std::string application_id, std::vector<std::string> argv)
    : application_id_(std::move(application_id)), argv_(std::move(argv)) {
  g_main_thread = std::this_thread::get_id();
}

GtkBackend::~GtkBackend() {
  for (guint source : signal_sources_) g_source_remove(source);
  if (app_) {
    g_signal_handlers_disconnect_by_data(app_, this);
    g_object_unref(app_);
  }
  if (warm_view_) g_object_unref(warm_view_);
  if (web_context_) g_object_unref(web_context_);
}

Status GtkBackend::init(AppCore& core) {
  core_ = &core;
  g_main_thread = std::this_thread::get_id();
  if (!g_application_id_is_valid(application_id_.c_str()))
    return fail("invalid application id '" + application_id_ + "'");
  app_ = gtk_application_new(application_id_.c_str(), G_APPLICATION_HANDLES_OPEN);
  // The session's end reaches us as "query-end" only when registered.
  g_object_set(app_, "register-session", TRUE, nullptr);
  g_signal_connect(app_, "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(app_, "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(app_, "open", G_CALLBACK(on_open), this);
  g_signal_connect(app_, "query-end", G_CALLBACK(on_query_end), this);
  return {};
}

void GtkBackend::post_main(std::function<void()> task) { post_idle(std::move(task)); }

bool GtkBackend::on_main_thread() const { return main_thread_now(); }

Result<std::shared_ptr<WindowImpl>> GtkBackend::create_window(const WindowConfig& config) {
  auto window =
      GtkWindowImpl::create(*core_, app_, web_context_, config, std::exchange(warm_view_, nullptr));
  if (!window) return std::unexpected(window.error());
  return std::shared_ptr<WindowImpl>(std::move(*window));
}

int GtkBackend::run_loop() {
  std::vector<char*> argv;
  for (auto& arg : argv_) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int status =
      g_application_run(G_APPLICATION(app_), static_cast<int>(argv_.size()), argv.data());
  // A later launch hands its files to the running instance and ends here
  // with GApplication's status; the first instance ends with ours.
  return core_started_ ? exit_code_ : status;
}

void GtkBackend::quit_loop(int code) {
  exit_code_ = code;
  if (held_) {
    held_ = false;
    g_application_release(G_APPLICATION(app_));
  }
  g_application_quit(G_APPLICATION(app_));
}

void GtkBackend::start_web_context() {
  web_context_ = make_web_context(*core_);
  // The first window comes only after the application's own setup (and
  // whatever it waits for): its web process can start now.
  warm_view_ = make_warm_view(web_context_);
}

bool GtkBackend::any_window_visible() const {
  // A minimised window stays "visible" to GTK; only its GDK state says it is
  // iconified.
  for (GList* item = gtk_application_get_windows(app_); item; item = item->next) {
    GtkWidget* widget = GTK_WIDGET(item->data);
    if (!gtk_widget_get_visible(widget)) continue;
    GdkWindow* surface = gtk_widget_get_window(widget);
    if (surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED)) continue;
    return true;
  }
  return false;
}

void GtkBackend::on_startup(GApplication* app, gpointer data) {
  guarded([&] {
    auto* self = static_cast<GtkBackend*>(data);
    self->core_started_ = true;
    // The core decides when the application ends (the last window gone, an
    // exit request), not GTK's count of windows.
    g_application_hold(app);
    self->held_ = true;

    GSimpleAction* quit = g_simple_action_new("quit", nullptr);
    g_signal_connect(quit, "activate", G_CALLBACK(on_quit_action), self);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit));
    g_object_unref(quit);
    const gchar* accels[] = {"<Control>q", nullptr};
    gtk_application_set_accels_for_action(GTK_APPLICATION(app), "app.quit", accels);

    self->signal_sources_.push_back(g_unix_signal_add(SIGINT, on_unix_signal, self));
    self->signal_sources_.push_back(g_unix_signal_add(SIGTERM, on_unix_signal, self));

    self->start_web_context();
    self->core_->loop_ready();
  });
}

void GtkBackend::on_activate(GApplication*, gpointer data) {
  guarded([&] {
    auto* self = static_cast<GtkBackend*>(data);
    if (!std::exchange(self->launched_, true)) return;
    self->core_->run_event(run_event::Reopen{self->any_window_visible()});
  });
}

void GtkBackend::on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
  guarded([&] {
    auto* self = static_cast<GtkBackend*>(data);
    self->launched_ = true;
    run_event::Opened opened;
    for (gint i = 0; i < count; ++i) {
      gchar* uri = g_file_get_uri(files[i]);
      opened.urls.emplace_back(uri);
      g_free(uri);
    }
    self->core_->run_event(std::move(opened));
  });
}

void GtkBackend::on_quit_action(GSimpleAction*, GVariant*, gpointer data) {
  guarded([&] { static_cast<GtkBackend*>(data)->core_->exit_requested(std::nullopt); });
}

void GtkBackend::on_query_end(GtkApplication*, gpointer data) {
  guarded([&] { static_cast<GtkBackend*>(data)->core_->exit_requested(std::nullopt); });
}

gboolean GtkBackend::on_unix_signal(gpointer data) {
  guarded([&] { static_cast<GtkBackend*>(data)->core_->exit_requested(std::nullopt); });
  return G_SOURCE_CONTINUE;
}

std::unique_ptr<Backend> make_backend(std::string application_id) {
  return make_backend(std::move(application_id), own_command_line());
}

std::unique_ptr<Backend> make_backend(std::string application_id, std::vector<std::string> argv) {
  if (argv.empty()) argv.emplace_back("kavu");
  return std::make_unique<GtkBackend>(std::move(application_id), std::move(argv));
}

}  // namespace fw::gtk
