#include "core/run.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "assets/empty_assets.hpp"
#include "assets/remote_assets.hpp"
#include "config/embedded_table.hpp"
#include "core/commands.hpp"
#include "core/run_events.hpp"
#include "core/temp_files.hpp"
#include "docwin/window_events.hpp"
#include "docwin/wins.hpp"
#include "fw/gtk.hpp"
#include "fw/gtk_panels.hpp"
#include "fw/memory.hpp"
#include "native/native_plugin.hpp"
#include "update/update_plugin.hpp"

namespace kavu {

namespace {

// Building the context runs in one large function; it gets a thread whose
// stack is fixed rather than the platform's default.
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

constexpr std::string_view kStartFailed = "KAVU Suite 앱을 시작하지 못했습니다: ";

// The web engine aborts when it cannot reserve its memory (a tight
// `ulimit -v`), and a fault nobody catches ends in an abort too. Until the
// loop is ready such an abort is the start's failure and is reported as one.
struct sigaction g_abort_before_start;
std::atomic<bool> g_start_guarded{false};

void start_aborted(int) {
  static constexpr char kText[] =
      "KAVU Suite 앱을 시작하지 못했습니다: the start was aborted (SIGABRT)\n";
  (void)!::write(STDERR_FILENO, kText, sizeof kText - 1);
  ::_exit(101);
}

void guard_start() {
  struct sigaction guard {};
  guard.sa_handler = start_aborted;
  sigemptyset(&guard.sa_mask);
  if (sigaction(SIGABRT, &guard, &g_abort_before_start) == 0) g_start_guarded = true;
}

struct ContextJob {
  std::unique_ptr<fw::AssetProvider> table;
  std::optional<AppContext> context;
  std::string fault;
};

void* context_thread_entry(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->context = generate_context(std::move(job->table));
  } catch (const std::exception& e) {
    job->fault = e.what();
  } catch (...) {
    job->fault = "unknown fault";
  }
  return nullptr;
}

fw::Builder& manage_wins(fw::Builder& builder, Wins wins) {
  return builder.manage(std::move(wins));
}

}  // namespace

void startup_fault(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

AppContext context_on_own_thread(std::unique_ptr<fw::AssetProvider> table) {
  ContextJob job{std::move(table), std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  const int error = pthread_create(&thread, &attr, &context_thread_entry, &job);
  pthread_attr_destroy(&attr);
  if (error != 0)
    startup_fault("unable to create thread with 8MiB stack: " +
                  to_error_text(std::error_code(error, std::generic_category())));
  pthread_join(thread, nullptr);
  if (!job.context)
    startup_fault(std::string(kStartFailed) +
                  "the application context failed to build: " + job.fault);
  return std::move(*job.context);
}

void end_start_guard() {
  if (g_start_guarded.exchange(false)) sigaction(SIGABRT, &g_abort_before_start, nullptr);
}

void install_remote_assets(AppContext& context) {
  // No request can reach the placeholder: nothing serves pages yet.
  auto table = std::exchange(context.assets, std::make_unique<EmptyAssets>());
  context.assets = std::make_unique<RemoteAssets>(std::move(table));
}

std::expected<fw::App, fw::BuildError> assemble(std::unique_ptr<fw::Backend> backend,
                                                AppContext context,
                                                std::unique_ptr<fw::Panels> panels) {
  fw::Builder builder(std::move(backend));
  builder.panels(std::move(panels));
  manage_wins(builder, Wins{});
  builder.on_window_event(on_window_event)
      .plugin(updater_plugin(context.config.plugins.value("updater", fw::Json::object())))
      .setup(setup_app)
      .invoke_handler(app_invoke_handler)
      .plugin(init_native_plugin());
  return builder.build(std::move(context));
}

void run_with(std::unique_ptr<fw::Backend> backend, std::unique_ptr<fw::AssetProvider> table,
              std::unique_ptr<fw::Panels> panels) {
  std::optional<fw::App> app;
  guard_start();
  // Whatever fails before the loop runs (threads, memory) ends the start
  // with the start-up fault's message and status instead of an abort.
  try {
    AppContext context = context_on_own_thread(std::move(table));
    install_remote_assets(context);
    auto built = assemble(std::move(backend), std::move(context), std::move(panels));
    if (!built) startup_fault(std::string(kStartFailed) + built.error().description);
    app.emplace(std::move(*built));
  } catch (const std::system_error& e) {
    startup_fault(std::string(kStartFailed) + to_error_text(e.code()));
  } catch (const std::exception& e) {
    startup_fault(std::string(kStartFailed) + e.what());
  }
  app->run(on_run_event);
}

void run() {
  fw::keep_large_buffers();
  run_with(fw::gtk::make_backend(std::string(kIdentifier)), make_embedded_table(),
           fw::gtk::make_panels());
}

void app_main() { run(); }

}  // namespace kavu
