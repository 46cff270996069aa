#include "lifecycle.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>

#include "e2e_support.hpp"
#include "fw/builder.hpp"
#include "fw/gtk.hpp"

namespace kavu::e2e {

namespace {

constexpr const char* kId = "com.kavuwerk.e2e.lifecycle";
constexpr const char* kTitle = "KAVU lifecycle";
constexpr auto kGiveUp = std::chrono::seconds(60);

// What the running instance saw, in order. Touched on the main thread only.
struct Journal {
  std::vector<std::string> lines;
  std::string document;
  int quit_requests = 0;
  int failures = 0;
};

// A file address as GIO writes it for a plain absolute path.
std::string file_url(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

void later_launch(const fw::App& app, const std::shared_ptr<Journal>& journal,
                  std::vector<std::string> args) {
  app.runtime().spawn_blocking_detached([app, journal, args = std::move(args)] {
    const int status = run_program(args);
    if (status == 0) return;
    app.run_on_main([journal, status] {
      std::printf("FAIL a later launch ended with %d\n", status);
      ++journal->failures;
    });
  });
}

void on_run_event(fw::App& app, fw::RunEvent& event, const std::shared_ptr<Journal>& journal,
                  const std::string& self) {
  if (std::holds_alternative<fw::run_event::Ready>(event)) {
    fw::WindowConfig config;
    config.label = "main";
    config.url = "kavu://app/lifecycle.html";
    config.title = kTitle;
    config.inner_size = {640, 400};
    if (auto window = app.create_window(config); !window) {
      std::printf("FAIL no window: %s\n", window.error().c_str());
      return app.exit(1);
    }
    app.runtime().spawn_after(kGiveUp, [app] {
      std::printf("FAIL the sequence did not finish in time\n");
      app.run_on_main([app] { app.exit(1); });
    });
  } else if (auto* opened = std::get_if<fw::run_event::Opened>(&event)) {
    for (const auto& url : opened->urls) journal->lines.push_back("opened " + url);
    later_launch(app, journal, {self, "--later-launch"});
  } else if (auto* reopen = std::get_if<fw::run_event::Reopen>(&event)) {
    journal->lines.push_back(reopen->has_visible_windows ? "reopen, a window shows"
                                                         : "reopen, nothing shows");
    // Ctrl+Q typed into the window, as a user would.
    app.runtime().spawn_blocking_detached([app, journal] {
      const int status =
          run_program({"xdotool", "search", "--sync", "--name", std::string("^") + kTitle + "$",
                       "windowfocus", "--sync", "key", "--clearmodifiers", "ctrl+q"});
      if (status != 0) app.run_on_main([journal] { journal->lines.push_back("xdotool failed"); });
    });
  } else if (auto* quit = std::get_if<fw::run_event::ExitRequested>(&event)) {
    journal->lines.push_back(quit->code ? "quit asked with a code" : "quit asked");
    ++journal->quit_requests;
    if (journal->quit_requests == 1) {
      quit->prevent_exit();
      kill(getpid(), SIGTERM);
    } else if (journal->quit_requests == 2) {
      quit->prevent_exit();
      (void)app.emit_to("main", "e2e://close-now", nullptr);
    }
  } else if (std::holds_alternative<fw::run_event::Exit>(event)) {
    journal->lines.push_back("exit");
  }
}

}  // namespace

int run_later_launch(const std::string& self, const std::vector<std::string>& files) {
  std::vector<std::string> argv{self};
  argv.insert(argv.end(), files.begin(), files.end());
  fw::Builder builder(fw::gtk::make_backend(kId, argv));
  auto app = builder.build(test_context({}));
  if (!app) return 4;
  return app->run_return([](fw::App& handle, fw::RunEvent& event) {
    if (!std::holds_alternative<fw::run_event::Ready>(event)) return;
    std::fprintf(stderr, "a later launch became the running instance\n");
    handle.exit(3);
  });
}

int run_lifecycle(const std::string& self) {
  ScratchHome home;
  auto journal = std::make_shared<Journal>();
  journal->document = (home.root() / "문서 1.hwp").string();

  fw::Builder builder(fw::gtk::make_backend(kId, {self}));
  builder.on_window_event([journal](fw::Window& window, fw::WindowEvent& event) {
    if (std::holds_alternative<fw::window_event::CloseRequested>(event))
      journal->lines.push_back("close requested " + window.label());
    if (std::holds_alternative<fw::window_event::Destroyed>(event))
      journal->lines.push_back("destroyed " + window.label());
  });
  builder.invoke_handler([journal, self](fw::App& app, fw::Invoke& call) {
    if (call.command != "lifecycle_ready") return false;
    call.responder.resolve(nullptr);
    later_launch(app, journal, {self, "--later-launch", journal->document});
    return true;
  });
  auto app = builder.build(test_context({"plugin:window|close"}));
  if (!app) {
    std::printf("FAIL the test application did not build: %s\n", app.error().description.c_str());
    return 1;
  }
  const int code = app->run_return([journal, self](fw::App& handle, fw::RunEvent& event) {
    on_run_event(handle, event, journal, self);
  });

  const std::vector<std::string> expected = {
      "opened " + file_url(journal->document),
      "reopen, a window shows",
      "quit asked",  // Ctrl+Q
      "quit asked",  // SIGTERM
      "close requested main",
      "destroyed main",
      "quit asked",  // the last window is gone
      "exit",
  };
  int failures = journal->failures;
  for (std::size_t i = 0; i < std::max(expected.size(), journal->lines.size()); ++i) {
    const std::string want = i < expected.size() ? expected[i] : "(nothing)";
    const std::string got = i < journal->lines.size() ? journal->lines[i] : "(nothing)";
    if (want == got) {
      std::printf("PASS %s\n", got.c_str());
    } else {
      std::printf("FAIL expected \"%s\", got \"%s\"\n", want.c_str(), got.c_str());
      ++failures;
    }
  }
  if (code != 0) {
    std::printf("FAIL the loop ended with %d\n", code);
    ++failures;
  }
  std::printf("lifecycle: %d failed\n", failures);
  return failures == 0 ? 0 : 1;
}

}  // namespace kavu::e2e
