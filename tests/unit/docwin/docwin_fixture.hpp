// A running application with the document-window handlers on the headless
// backend, and small helpers to read the registry and the windows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/run_events.hpp"
#include "docwin/create.hpp"
#include "docwin/file_grant.hpp"
#include "docwin/path_text.hpp"
#include "docwin/route.hpp"
#include "docwin/window_commands.hpp"
#include "docwin/window_events.hpp"
#include "docwin/wins.hpp"
#include "headless_app.hpp"

namespace docwin_test {

namespace fs = std::filesystem;
using testing_support::RunningApp;

// Each test gets a fresh headless app holding Wins state, a FileGrant that records granted paths,
// the window event handler and a RunningApp that feeds run events to kavu::on_run_event.
class DocWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Joined with the process id, this counter gives every test its own folder.
    static std::atomic<int> serial{0};
    dir_ = fs::path(::testing::TempDir()) /
           ("docwin-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    // Clears anything left over under the same name before the folder is made.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto [backend, drv] = fw::headless::make_backend();
    fw::Builder builder(std::move(backend));
    builder.manage(kavu::Wins{});
    // The grant callback appends under grant_mu_, and granted() copies under the same lock.
    builder.manage(kavu::FileGrant{[this](fw::App&, const std::string& path) {
      std::lock_guard lock(grant_mu_);
      granted_.push_back(path);
    }});
    builder.on_window_event(kavu::on_window_event);
    auto app = builder.build(testing_support::test_context());
    ASSERT_TRUE(app);
    running_ = std::make_unique<RunningApp>(*app, drv, kavu::on_run_event);
  }
  void TearDown() override {
    // Tasks may still hold the application; the runtime is stopped from
    // here so that the last handle is never dropped on one of its workers.
    std::optional<fw::App> keep;
    // Keeps a handle so the runtime can still be shut down after running_ is gone.
    if (running_) keep = running_->app();
    running_.reset();
    if (keep) keep->runtime().shutdown();
    // Errors during cleanup are ignored, so they cannot fail the test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fw::App& app() { return running_->app(); }
  fw::headless::Driver& driver() { return running_->driver(); }
  kavu::Wins& wins() { return app().state<kavu::Wins>(); }

  // A real file in the test's folder; returns its path text.
  std::string file(const std::string& name) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << "x";
    return path.string();
  }

  fw::Window create(std::optional<std::string> page = std::nullopt,
                    std::vector<std::string> paths = {}, bool solo = true,
                    std::optional<std::string> new_doc = std::nullopt) {
    auto window =
        kavu::create_doc_window(app(), std::move(page), std::move(paths), solo, std::move(new_doc));
    EXPECT_TRUE(window) << window.error();
    return *window;
  }

  // The page of `label` reports its state, as `window_state` would on the
  // main thread.
  void report(const std::string& label, kavu::WindowStateArgs args) {
    // Runs on the driver's main thread. A failed ASSERT inside the lambda ends only the lambda.
    driver().on_main([&] {
      auto window = app().get_window(label);
      ASSERT_TRUE(window) << label;
      ASSERT_TRUE(kavu::window_state(app(), *window, wins(), std::move(args)));
    });
  }
  void report_free(const std::string& label, std::string product = "suite") {
    report(label, {.busy = false, .product = std::move(product)});
  }
  void report_showing(const std::string& label, const std::string& path, bool busy = true,
                      std::string product = "writer") {
    report(label, {.path = path, .busy = busy, .product = std::move(product)});
  }

  std::optional<kavu::WinRecord> record(const std::string& label) {
    // Returns a copy taken under the lock, so callers never hold it.
    std::lock_guard lock(wins().wins->mu);
    auto it = wins().wins->records.find(label);
    if (it == wins().wins->records.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::vector<std::string>> queue(const std::string& label) {
    std::lock_guard lock(wins().opened->mu);
    auto it = wins().opened->queues.find(label);
    if (it == wins().opened->queues.end()) return std::nullopt;
    return it->second;
  }
  // What `take_opened` does for a page.
  void take(const std::string& label) {
    std::lock_guard lock(wins().opened->mu);
    // Erasing removes the entry, so queue() afterwards gives nullopt rather than an empty list.
    wins().opened->queues.erase(label);
  }

  std::vector<std::string> labels() {
    std::vector<std::string> list;
    for (const auto& window : app().windows()) list.push_back(window.label());
    return list;
  }
  std::vector<std::string> event_names(const std::string& label) {
    std::vector<std::string> names;
    if (auto window = driver().window(label))
      for (const auto& [name, payload] : window->events) names.push_back(name);
    return names;
  }
  std::vector<std::string> ops(const std::string& label) {
    auto window = driver().window(label);
    // A window the driver does not know gives an empty list.
    return window ? window->ops : std::vector<std::string>{};
  }
  // Whether the last three operations on the window brought it forward.
  bool focused_last(const std::string& label) {
    const auto list = ops(label);
    // True only if the last three operations are exactly unminimize, show, focus in that order.
    // Fewer than three operations give false.
    return list.size() >= 3 && std::vector<std::string>(list.end() - 3, list.end()) ==
                                   std::vector<std::string>{"unminimize", "show", "focus"};
  }
  std::vector<std::string> granted() {
    std::lock_guard lock(grant_mu_);
    // A copy taken under the lock, safe to read while grants may still arrive.
    return granted_;
  }

  fs::path dir_;
  std::unique_ptr<RunningApp> running_;
  std::mutex grant_mu_;
  std::vector<std::string> granted_;
};

}  // namespace docwin_test
