// The framework end to end: the real GTK backend opens a window on the page
// scheme, the page runs its checks (pages/checks.js) and reports them through
// a command; this binary prints them and exits 0 when every check passed.
// With --bench it opens pages/bench.js instead and prints the figures. With
// --warm the window is asked for only once a web process runs without it, and
// the page must come up in that very process.
//
//   kavu_e2e_framework [--screenshot <png>] [--warm] [--bench [--calls N] [--rounds N] [--mib N]]
//   kavu_e2e_framework --lifecycle   (launches, quit requests and closing; lifecycle.hpp)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.hpp"
#include "fixture_assets.hpp"
#include "fw/builder.hpp"
#include "fw/gtk.hpp"
#include "lifecycle.hpp"

namespace {

using fw::Json;

constexpr auto kGiveUp = std::chrono::seconds(90);

const std::vector<std::string> kChecks = {
    "page_global_first",
    "window_label",
    "json_call",
    "json_reply_from_another_thread",
    "raw_bytes_call",
    "raw_bytes_reply",
    "event_received",
    "rejected_unknown_command",
    "updater_refused",
    "app_name_and_version",
    "window_title",
    "module_script",
    "module_worker",
    "blob_worker",
    "wasm_streaming",
    "indexeddb",
    "local_storage",
    "same_origin_frame",
    "outside_page_refused",
};

struct Options {
  bool bench = false;
  bool warm = false;
  int calls = 2000;
  int rounds = 5;
  int mib = 64;
  std::string screenshot;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--bench") {
      options.bench = true;
    } else if (arg == "--warm") {
      options.warm = true;
    } else if (arg == "--calls" && has_value) {
      options.calls = std::atoi(argv[++i]);
    } else if (arg == "--mib" && has_value) {
      options.mib = std::atoi(argv[++i]);
    } else if (arg == "--rounds" && has_value) {
      options.rounds = std::atoi(argv[++i]);
    } else if (arg == "--screenshot" && has_value) {
      options.screenshot = argv[++i];
    } else {
      std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
      return std::nullopt;
    }
  }
  if (options.calls < 1 || options.rounds < 1 || options.mib < 1) return std::nullopt;
  return options;
}

fw::Bytes big_body(int mib) {
  fw::Bytes bytes(std::size_t(mib) << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 >> 3);
  return bytes;
}

fw::Context make_context(const Options& options, const std::shared_ptr<const fw::Bytes>& big) {
  auto context = kavu::e2e::test_context({"plugin:app|version", "plugin:app|name",
                                          "plugin:window|set_title", "plugin:window|is_maximized"});
  if (options.bench) static_cast<kavu::e2e::FixtureAssets&>(*context.assets).add("/big.bin", *big);
  return context;
}

int print_report(const Json& args) {
  std::set<std::string> seen;
  int failed = 0;
  for (const Json& result : args.value("results", Json::array())) {
    const std::string name = result.value("name", "");
    const bool ok = result.value("ok", false);
    seen.insert(name);
    if (!ok) ++failed;
    std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), ok ? "" : ": ",
                ok ? "" : result.value("detail", "").c_str());
  }
  for (const auto& name : kChecks) {
    if (seen.contains(name)) continue;
    ++failed;
    std::printf("FAIL %s: not reported\n", name.c_str());
  }
  std::printf("%zu checks, %d failed\n", kChecks.size(), failed);
  return failed == 0 ? 0 : 1;
}

int print_bench(const Json& args) {
  if (args.contains("error")) {
    std::printf("benchmark failed: %s\n", args["error"].get<std::string>().c_str());
    return 1;
  }
  const double bytes_ms = args.value("bytes_ms", 0.0);
  const double fetch_ms = args.value("fetch_ms", 0.0);
  const double mib = args.value("size", 0.0) / (1024.0 * 1024.0);
  std::printf("small command round trip: %.1f us mean, %.1f us median (%d calls)\n",
              args.value("small_us", 0.0), args.value("small_median_us", 0.0),
              args.value("calls", 0));
  std::printf("%.0f MiB raw-byte reply: %.1f ms mean (%.0f MiB/s), %.1f ms median\n", mib, bytes_ms,
              mib / (bytes_ms / 1000), args.value("bytes_median_ms", 0.0));
  std::printf("%.0f MiB fetch() from the page scheme: %.1f ms mean (%.0f MiB/s), %.1f ms median\n",
              mib, fetch_ms, mib / (fetch_ms / 1000), args.value("fetch_median_ms", 0.0));
  std::printf("raw-byte reply / fetch: %.2f (%d rounds)\n", bytes_ms / fetch_ms,
              args.value("rounds", 0));
  return 0;
}

// The web processes among this process's descendants (a sandbox may stand
// between them), by pid.
std::set<int> web_processes() {
  std::map<int, std::vector<int>> children;
  std::map<int, std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const int pid = std::atoi(text.c_str());
    int parent = 0;
    std::sscanf(text.c_str() + close + 2, "%*c %d", &parent);
    children[parent].push_back(pid);
    names[pid] = text.substr(open + 1, close - open - 1);
  }
  std::set<int> found;
  std::vector<int> queue{::getpid()};
  while (!queue.empty()) {
    const int pid = queue.back();
    queue.pop_back();
    for (int child : children[pid]) {
      // The kernel keeps 15 bytes of a program's name.
      if (names[child].starts_with("WebKitWebProces")) found.insert(child);
      queue.push_back(child);
    }
  }
  return found;
}

// Ends the run once the page has reported, after the screenshot if one was
// asked for (taken off the main thread, which keeps painting meanwhile).
void finish(const fw::App& app, const std::string& screenshot, int code) {
  if (screenshot.empty()) return app.exit(code);
  app.runtime().spawn_blocking_detached([app, screenshot, code] {
    if (kavu::e2e::run_program({"import", "-window", "root", screenshot}) != 0) {
      std::fprintf(stderr, "the screenshot failed\n");
    }
    app.run_on_main([app, code] { app.exit(code); });
  });
}

// With --warm: the page runs in the web process that was started before its
// window was asked for, and no other one was started for it.
int check_started_process(const std::set<int>& started) {
  const std::set<int> now = web_processes();
  if (now == started) {
    std::printf("PASS page_in_the_started_web_process\n");
    return 0;
  }
  std::printf(
      "FAIL page_in_the_started_web_process: %zu web processes before the window, %zu now\n",
      started.size(), now.size());
  return 1;
}

bool handle(const fw::App& app, fw::Invoke& call, const Options& options,
            const std::shared_ptr<const fw::Bytes>& big, const std::set<int>& started) {
  const Json args = call.is_bytes() ? Json() : std::get<Json>(call.body);
  const std::string& command = call.command;
  if (command == "echo" || command == "noop") {
    call.responder.resolve(command == "echo" ? args : Json());
  } else if (command == "later") {
    // Answered from a runtime worker, not the main thread.
    app.runtime().spawn_after(std::chrono::milliseconds(20),
                              [responder = call.responder, args] { responder.resolve(args); });
  } else if (command == "bytes_info" && call.is_bytes()) {
    const auto& bytes = std::get<fw::Bytes>(call.body);
    std::uint64_t sum = 0;
    for (auto b : bytes) sum += b;
    auto name = call.headers.find("x-name");
    call.responder.resolve({{"length", bytes.size()},
                            {"sum", sum},
                            {"xname", name == call.headers.end() ? "" : name->second}});
  } else if (command == "echo_bytes" && call.is_bytes()) {
    call.responder.resolve_bytes(std::get<fw::Bytes>(std::move(call.body)));
  } else if (command == "big_bytes") {
    call.responder.resolve_bytes(*big);
  } else if (command == "emit_back") {
    // Sent from a worker: events may leave from any thread.
    app.runtime().spawn([window = call.window, responder = call.responder, args] {
      auto sent = window.emit(args.value("event", ""), args.value("payload", Json()));
      sent ? responder.resolve(nullptr) : responder.reject(sent.error());
    });
  } else if (command == "window_title") {
    auto title = call.window.title();
    title ? call.responder.resolve(*title) : call.responder.reject(title.error());
  } else if (command == "report" && !options.bench) {
    call.responder.resolve(nullptr);
    int code = print_report(args);
    if (options.warm) code |= check_started_process(started);
    finish(app, options.screenshot, code);
  } else if (command == "bench_report" && options.bench) {
    call.responder.resolve(nullptr);
    finish(app, options.screenshot, print_bench(args));
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = argv[0];
  if (argc >= 2 && std::string(argv[1]) == "--lifecycle") return kavu::e2e::run_lifecycle(self);
  if (argc >= 2 && std::string(argv[1]) == "--later-launch")
    return kavu::e2e::run_later_launch(self, std::vector<std::string>(argv + 2, argv + argc));
  auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(
        stderr,
        "usage: %s [--screenshot <png>] [--warm] [--bench [--calls N] [--rounds N] [--mib N]]\n",
        argv[0]);
    return 2;
  }
  kavu::e2e::ScratchHome home;
  auto big = options->bench ? std::make_shared<const fw::Bytes>(big_body(options->mib))
                            : std::make_shared<const fw::Bytes>();

  fw::Builder builder(fw::gtk::make_backend("com.kavuwerk.e2e", {argv[0]}));
  // Written before the window is asked for, read when its page reports.
  auto started = std::make_shared<std::set<int>>();
  builder.invoke_handler([options = *options, big, started](fw::App& app, fw::Invoke& call) {
    return handle(app, call, options, big, *started);
  });
  auto app = builder.build(make_context(*options, big));
  if (!app) {
    std::fprintf(stderr, "the test application did not build: %s\n",
                 app.error().description.c_str());
    return 1;
  }

  const std::string url = options->bench
                              ? "kavu://app/bench.html?calls=" + std::to_string(options->calls) +
                                    "&rounds=" + std::to_string(options->rounds)
                              : "kavu://app/index.html";
  auto open_window = [url](const fw::App& handle) {
    fw::WindowConfig config;
    config.label = "main";
    config.url = url;
    config.title = "KAVU E2E";
    config.inner_size = {1000, 720};
    config.min_size = fw::Size{400, 300};
    config.center = true;
    config.init_script = "window.__E2E_INIT__ = 'top';";
    if (auto window = handle.create_window(config); !window) {
      std::fprintf(stderr, "no window: %s\n", window.error().c_str());
      return handle.exit(1);
    }
    handle.runtime().spawn_after(kGiveUp, [handle] {
      std::fprintf(stderr, "the page did not report in time\n");
      handle.run_on_main([handle] { handle.exit(1); });
    });
  };
  const bool warm = options->warm;
  const int code =
      app->run_return([open_window, warm, started](fw::App& handle, fw::RunEvent& event) {
        if (!std::holds_alternative<fw::run_event::Ready>(event)) return;
        if (!warm) return open_window(handle);
        // No window yet: the backend starts the first one's web process by itself.
        handle.runtime().spawn_blocking_detached([handle, open_window, started] {
          const auto limit = std::chrono::steady_clock::now() + kGiveUp;
          while (web_processes().empty() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          *started = web_processes();
          handle.run_on_main([handle, open_window, started] {
            if (started->empty()) {
              std::printf("FAIL no web process started before the first window\n");
              return handle.exit(1);
            }
            open_window(handle);
          });
        });
      });
  return code;
}
