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
    : impl_(std::make_shared<Impl>(blocking_threads)) {
  impl_->guard.emplace(impl_->io.get_executor());
  // Each worker keeps the state alive: a worker that drops the last owner is
  // let go rather than joined, and must still find its loop when it returns.
  for (unsigned i = 0; i < workers; ++i)
    impl_->workers.emplace_back([impl = impl_] { impl->io.run(); });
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
  impl_->guard.reset();
  impl_->io.stop();
  impl_->blocking.stop();
  // The last owner may be a task of this runtime: its own thread cannot be
  // joined, so it is let go and ends when the task returns.
  const auto self = std::this_thread::get_id();
  for (auto& worker : impl_->workers) {
    if (!worker.joinable()) continue;
    if (worker.get_id() == self) {
      worker.detach();
    } else {
      worker.join();
    }
  }
  if (!impl_->blocking.get_executor().running_in_this_thread()) impl_->blocking.join();
}

std::string Runtime::failed_task_text(const std::string& what) {
  return "task failed: " + what;
}

}  // namespace fw
