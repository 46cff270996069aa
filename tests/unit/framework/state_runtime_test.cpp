/*
 * Exercises the per-type StateStore and the task Runtime. The store keeps the first value managed
 * for each type and offers a throwing lookup and a null-returning one. The runtime runs immediate
 * tasks, delayed tasks and blocking work. Results and exceptions come back through futures or a
 * callback. A task that throws must not stop later tasks from running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "fw/runtime.hpp"
#include "fw/state.hpp"

namespace {

struct Counter {
  int value = 0;
};

TEST(StateStore, KeepsTheFirstValueAndLooksUpStrictlyOrTolerantly) {
  fw::StateStore store;
  EXPECT_EQ(store.try_get<Counter>(), nullptr);
  try {
    // Looking up a type that was never managed must throw fw::Fault, and the fault text must name
    // the type.
    store.get<Counter>();
    FAIL() << "a missing state must be a fault";
  } catch (const fw::Fault& fault) {
    EXPECT_NE(std::string(fault.what()).find("Counter"), std::string::npos) << fault.what();
  }
  EXPECT_TRUE(store.manage(Counter{1}));
  // A second manage for the same type returns false and leaves the first value, 1, in place.
  EXPECT_FALSE(store.manage(Counter{2}));
  EXPECT_EQ(store.get<Counter>().value, 1);
  // get returns a reference, so this write is what try_get sees on the next line.
  store.get<Counter>().value = 5;
  EXPECT_EQ(store.try_get<Counter>()->value, 5);
}

TEST(Runtime, RunsTasksTimersAndBlockingWork) {
  fw::Runtime runtime(2, 2);
  std::promise<int> spawned, timed;
  runtime.spawn([&] { spawned.set_value(1); });
  const auto start = std::chrono::steady_clock::now();
  runtime.spawn_after(std::chrono::milliseconds(30), [&] { timed.set_value(2); });
  EXPECT_EQ(spawned.get_future().get(), 1);
  EXPECT_EQ(timed.get_future().get(), 2);
  // The delayed task must not run before its 30 ms delay has passed since it was scheduled.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

  EXPECT_EQ(runtime.spawn_blocking([] { return 7; }).get(), 7);
  auto failed = runtime.spawn_blocking([]() -> int { throw std::runtime_error("broken"); });
  // An exception thrown by blocking work reaches the caller when the future's get is called.
  EXPECT_THROW(failed.get(), std::runtime_error);
}

TEST(Runtime, AFailedTaskEndsOnlyItselfAndReportsItsText) {
  fw::Runtime runtime(1, 1);
  // With a single task worker, this throwing task must not end the runtime. The spawn at the end
  // proves later tasks still run.
  runtime.spawn([] { throw std::runtime_error("first"); });
  std::promise<std::string> outcome;
  runtime.spawn_blocking_then([]() -> int { throw std::runtime_error("pool"); },
                              [&](int* value, const std::string& fault) {
                                // On failure the callback receives a null value pointer, and the
                                // fault text is failed_task_text built from the exception's
                                // message.
                                outcome.set_value(value ? "value" : fault);
                              });
  EXPECT_EQ(outcome.get_future().get(), fw::Runtime::failed_task_text("pool"));
  std::promise<int> later;
  runtime.spawn([&] { later.set_value(3); });
  EXPECT_EQ(later.get_future().get(), 3);
}

}  // namespace
