// The async runtime: a few worker threads for short tasks and timers, and a
// separate, larger pool for blocking work (file systems, panels, downloads).
//
// Tasks are plain callables; a task that throws is logged and dropped, as a
// failed task never takes the process down. Work handed to the blocking pool
// reports its outcome through a future or a continuation that runs on a
// worker, so a worker never blocks waiting for the pool.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

namespace fw {

class Runtime {
 public:
  Runtime(unsigned workers, unsigned blocking_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `task` on a worker; the caller never waits for it.
  void spawn(std::function<void()> task);
  // Runs `task` on a worker once `delay` has passed.
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task);
  // Runs `task` on the blocking pool.
  void spawn_blocking_detached(std::function<void()> task);

  // Runs `work` on the blocking pool; its value or its exception arrive in
  // the future.
  template <class F>
  auto spawn_blocking(F work) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
    auto future = task->get_future();
    spawn_blocking_detached([task] { (*task)(); });
    return future;
  }

  // Runs `work` on the blocking pool, then `done` with its outcome on a
  // worker: the value, or the text of the fault that ended the work.
  template <class F, class Done>
  void spawn_blocking_then(F work, Done done) {
    using R = std::invoke_result_t<F>;
    spawn_blocking_detached([this, work = std::move(work), done = std::move(done)]() mutable {
      std::shared_ptr<R> value;
      std::string fault;
      try {
        value = std::make_shared<R>(work());
      } catch (const std::exception& e) {
        fault = failed_task_text(e.what());
      } catch (...) {
        fault = failed_task_text("unknown fault");
      }
      spawn([value = std::move(value), fault = std::move(fault), done = std::move(done)]() mutable {
        done(value.get(), fault);
      });
    });
  }

  // Stops every thread once its current task ends; queued tasks that have
  // not started are dropped, and so are later spawns.
  void shutdown();

  static std::string failed_task_text(const std::string& what);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace fw
