// The builder, the ready sequence, exits and windows on the headless backend.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "headless_app.hpp"

using testing_support::MapAssets;
using testing_support::RunningApp;
using testing_support::test_context;

namespace {

// Records lines under a mutex because run events come from the app's threads. get returns a copy
// taken under the lock.
struct Log {
  std::mutex mu;
  std::vector<std::string> lines;
  void add(std::string line) {
    std::lock_guard lock(mu);
    lines.push_back(std::move(line));
  }
  std::vector<std::string> get() {
    std::lock_guard lock(mu);
    return lines;
  }
};

// Logs "assets" when the asset source is set up, so its place among the plugins and the setup step
// can be checked.
class RecordingAssets : public MapAssets {
 public:
  explicit RecordingAssets(Log& log) : log_(log) {}
  void setup(fw::App&) override { log_.add("assets"); }

 private:
  Log& log_;
};

// Builds a plugin with no call handler whose setup logs its name. The lambda holds log by
// reference, so the log must outlive the app.
fw::Plugin recording_plugin(Log& log, std::string name) {
  return fw::Plugin{name, nullptr, [&log, name](fw::App&) -> fw::Status {
                      log.add("plugin " + name);
                      return {};
                    }};
}

// Turns a run event into a short text. An exit request shows its code, or "none" when it has no
// code.
std::string run_event_name(const fw::RunEvent& event) {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, fw::run_event::Ready>) return "ready";
        if constexpr (std::is_same_v<T, fw::run_event::Exit>) return "exit";
        if constexpr (std::is_same_v<T, fw::run_event::ExitRequested>)
          return "exit-requested " + (e.code ? std::to_string(*e.code) : std::string("none"));
        if constexpr (std::is_same_v<T, fw::run_event::Opened>) return "opened";
        if constexpr (std::is_same_v<T, fw::run_event::Reopen>) return "reopen";
        return "other";
      },
      event);
}

// Plugins set up during build in the order they were added, even though a setup step was
// registered between them. Once running, the assets come next, then the setup step, then ready.
TEST(Builder, SetsUpPluginsInOrderThenAssetsSetupStepAndReady) {
  Log log;
  auto [backend, driver] = fw::headless::make_backend();
  fw::Builder builder(std::move(backend));
  builder.plugin(recording_plugin(log, "a"))
      .setup([&log](fw::App&) -> fw::Status {
        log.add("setup");
        return {};
      })
      .plugin(recording_plugin(log, "b"));
  auto app = builder.build(test_context(std::make_unique<RecordingAssets>(log)));
  ASSERT_TRUE(app) << app.error().description;
  EXPECT_EQ(log.get(), (std::vector<std::string>{"plugin a", "plugin b"}));

  RunningApp running(*app, driver, [&log](fw::App&, fw::RunEvent& e) { log.add(run_event_name(e)); });
  // Five lines means the two plugins, assets, setup and ready have all been logged.
  ASSERT_TRUE(driver.wait_until([&] { return log.get().size() >= 5; }));
  // stop(4) returns the exit code and produces "exit-requested 4" and then "exit".
  EXPECT_EQ(running.stop(4), 4);
  EXPECT_EQ(log.get(), (std::vector<std::string>{"plugin a", "plugin b", "assets", "setup", "ready",
                                                 "exit-requested 4", "exit"}));
}

// Backend, plugin-setup and duplicate-name failures come back from build as a BuildError with
// these exact texts.
TEST(Builder, ReportsFailuresAsValues) {
  struct Case {
    const char* name;
    std::function<std::expected<fw::App, fw::BuildError>()> build;
    const char* text;
  };
  const Case cases[] = {
      {"backend", [] {
         fw::headless::Options options;
         options.init_error = "no display";
         auto [backend, driver] = fw::headless::make_backend(options);
         return fw::Builder(std::move(backend)).build(test_context());
       }, "no display"},
      {"plugin setup", [] {
         auto [backend, driver] = fw::headless::make_backend();
         fw::Builder builder(std::move(backend));
         builder.plugin({"p", nullptr, [](fw::App&) -> fw::Status { return fw::fail("bad key"); }});
         return builder.build(test_context());
       }, "plugin p failed to set up: bad key"},
      {"duplicate plugin", [] {
         auto [backend, driver] = fw::headless::make_backend();
         fw::Builder builder(std::move(backend));
         builder.plugin({"p", nullptr, nullptr}).plugin({"p", nullptr, nullptr});
         return builder.build(test_context());
       }, "plugin name 'p' is empty or taken"},
  };
  for (const auto& c : cases) {
    auto app = c.build();
    ASSERT_FALSE(app) << c.name;
    EXPECT_EQ(app.error().description, c.text) << c.name;
  }
  auto [backend, driver] = fw::headless::make_backend();
  fw::Builder builder(std::move(backend));
  builder.manage(1);
  // Managing a second int throws fw::Fault instead of returning an error value.
  EXPECT_THROW(builder.manage(2), fw::Fault);
}

// Builds and runs an app with the given window and run handlers; start must be called before
// app(), driver() or make().
class WindowsTest : public ::testing::Test {
 protected:
  void start(fw::WindowEventHandler on_window, fw::RunEventHandler on_run = {}) {
    auto [backend, drv] = fw::headless::make_backend();
    fw::Builder builder(std::move(backend));
    builder.on_window_event(std::move(on_window));
    auto app = builder.build(test_context());
    // Inside this void helper, a failed ASSERT returns only from start; the test goes on with
    // running_ still null.
    ASSERT_TRUE(app);
    running_ = std::make_unique<RunningApp>(*app, drv, std::move(on_run));
  }
  fw::App& app() { return running_->app(); }
  fw::headless::Driver& driver() { return running_->driver(); }
  // Makes a window whose title is its label, marking the test failed if it is refused.
  fw::Window make(const std::string& label) {
    auto window = app().create_window({.label = label, .url = "kavu://app/", .title = label});
    EXPECT_TRUE(window) << window.error();
    return *window;
  }
  std::unique_ptr<RunningApp> running_;
};

// A worker thread can create a window. A taken label is refused. windows() lists windows in the
// order they were created.
TEST_F(WindowsTest, CreatesFromAnyThreadAndRefusesATakenLabel) {
  start({});
  fw::Result<fw::Window> from_worker = fw::fail("not run");
  std::thread([&] { from_worker = app().create_window({.label = "main"}); }).join();
  ASSERT_TRUE(from_worker);
  EXPECT_FALSE(app().create_window({.label = "main"}));
  make("doc-1");
  std::vector<std::string> labels;
  for (const auto& w : app().windows()) labels.push_back(w.label());
  EXPECT_EQ(labels, (std::vector<std::string>{"main", "doc-1"}));
  ASSERT_TRUE(app().get_window("doc-1"));
  EXPECT_FALSE(app().get_window("doc-2"));
}

// The driver records each window operation in call order. Broadcasts and emit_to both reach
// "main", while emit_to for an unknown label fails.
TEST_F(WindowsTest, OperationsEventsAndIcon) {
  start({});
  auto window = make("main");
  ASSERT_TRUE(window.unminimize());
  ASSERT_TRUE(window.show());
  ASSERT_TRUE(window.set_focus());
  ASSERT_TRUE(window.set_title("Doc"));
  ASSERT_TRUE(app().emit_to("main", "kavu://opened", nullptr));
  ASSERT_TRUE(app().emit("kavu://update", fw::Json{{"phase", "idle"}}));
  ASSERT_TRUE(app().emit("kavu://update", fw::JsonText{R"({"z":1,"a":2})"}));
  EXPECT_FALSE(app().emit_to("nobody", "x", nullptr));
  auto record = driver().window("main");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->title, "Doc");
  EXPECT_TRUE(*window.is_focused());
  // The three events are the opened event and two updates; events[1] is the Json update.
  EXPECT_EQ(record->events.size(), 3u);
  EXPECT_EQ(record->events[1].second["phase"], "idle");
  // A JsonText payload is kept as written, so its key order "z" then "a" survives.
  EXPECT_EQ(record->event_texts[2], R"({"z":1,"a":2})") << "written payloads keep their order";
  const std::vector<std::string> expected{"unminimize", "show", "focus", "set_title",
                                          "emit",       "emit", "emit"};
  EXPECT_EQ(record->ops, expected);
}

// The first close request for "a" is held back. Once hold is cleared, a.close() raises a second
// request followed by destruction. Closing "b" then empties the app without quitting.
TEST_F(WindowsTest, CloseRequestsCanBeHeldBackAndDestructionIsReported) {
  std::mutex mu;
  bool hold = true;
  std::vector<std::string> seen;
  start([&](fw::Window& w, fw::WindowEvent& e) {
    std::lock_guard lock(mu);
    if (auto* close = std::get_if<fw::window_event::CloseRequested>(&e)) {
      seen.push_back("close " + w.label());
      if (hold) close->prevent_close();
    } else if (std::holds_alternative<fw::window_event::Destroyed>(e)) {
      seen.push_back("destroyed " + w.label());
      EXPECT_FALSE(w.show());  // the handle outlives the window but does nothing
    }
  }, [](fw::App&, fw::RunEvent& e) {
    // Keep running when the last window goes, as a document app would.
    if (auto* quit = std::get_if<fw::run_event::ExitRequested>(&e); quit && !quit->code)
      quit->prevent_exit();
  });
  auto a = make("a");
  make("b");
  driver().request_close("a");
  // Runs an empty task on the main thread after the close request; the check below relies on the
  // request having been handled by then.
  driver().on_main([] {});
  EXPECT_EQ(driver().labels(), (std::vector<std::string>{"a", "b"}));
  {
    std::lock_guard lock(mu);
    hold = false;
  }
  ASSERT_TRUE(a.close());
  driver().request_close("b");
  driver().on_main([] {});
  EXPECT_TRUE(driver().labels().empty());
  std::lock_guard lock(mu);
  EXPECT_EQ(seen, (std::vector<std::string>{"close a", "close a", "destroyed a", "close b",
                                            "destroyed b"}));
  EXPECT_FALSE(driver().quit_code()) << "the exit after the last window was held back";
}

// With no run handler, closing the last window ends the run, and join returns exit code 0.
TEST_F(WindowsTest, TheLastWindowGoneAsksToQuit) {
  start({});
  make("main");
  driver().request_close("main");
  EXPECT_EQ(running_->join(), 0);
}

}  // namespace
