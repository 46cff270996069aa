#include "fw/runtime.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace fw {

namespace {

// A task that throws ends only itself: the fault is reported and the thread
// goes on with the next task.
void run_guarded(const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[fw] %s\n", Runtime::failed_task_text(e.what()).c_str());
  } catch (...) {
    std::fprintf(stderr, "[fw] %s\n", Runtime::failed_task_text("unknown fault").c_str());
  }
}

}  // namespace

struct Runtime::Impl {
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
  std::vector<std::thread> workers;
  asio::thread_pool blocking;
  std::atomic<bool> stopped{false};

  explicit Impl(unsigned blocking_threads) : blocking(blocking_threads) {}
};

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : impl_(std::make_unique<Impl>(blocking_threads)) {
  impl_->guard.emplace(impl_->io.get_executor());
  for (unsigned i = 0; i < workers; ++i) impl_->workers.emplace_back([this] { impl_->io.run(); });
}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<void()> task) {
  if (impl_->stopped) return;
  asio::post(impl_->io, [task = std::move(task)] { run_guarded(task); });
}

void Runtime::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  if (impl_->stopped) return;
  auto timer = std::make_shared<asio::steady_timer>(impl_->io, delay);
  timer->async_wait([timer, task = std::move(task)](const std::error_code& ec) {
    if (!ec) run_guarded(task);
  });
}

void Runtime::spawn_blocking_detached(std::function<void()> task) {
  if (impl_->stopped) return;
  asio::post(impl_->blocking, [task = std::move(task)] { run_guarded(task); });
}

void Runtime::shutdown() {
  if (impl_->stopped.exchange(true)) return;
  impl_->blocking.stop();
  impl_->blocking.join();
  impl_->guard.reset();
  impl_->io.stop();
  for (auto& worker : impl_->workers)
    if (worker.joinable()) worker.join();
}

std::string Runtime::failed_task_text(const std::string& what) {
  return "task failed: " + what;
}

}  // namespace fw
