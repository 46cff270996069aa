#include "scenarios.hpp"

#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "config/app_context.hpp"
#include "driver.hpp"
#include "shared.hpp"

namespace kavu::e2e_app {

namespace {

using namespace std::chrono_literals;
using Entries = std::vector<Entry>;
using Condition = std::function<bool(const Entries&)>;

// A cold start of WebKit under a sanitizer takes its time.
constexpr auto kStartLimit = 60s;
constexpr auto kStepLimit = 10s;
constexpr auto kExitLimit = 20s;

std::map<std::string, std::string> app_env(const std::string& scenario, int port,
                                           const std::string& font = {}) {
  return {
      {kScenarioVar, scenario},
      {kPortVar, std::to_string(port)},
      {kFontVar, font},
      // Xvfb paints nothing of a composited view.
      {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
      {"KAVU_WEB_CONSOLE", "1"},
      {"NO_AT_BRIDGE", "1"},
      // No update check may leave the machine during a run.
      {"KAVU_UPDATE_FIRST_SECS", "86400"},
      {"KAVU_UPDATE_BASE_RUNTIME", "http://127.0.0.1:" + std::to_string(port) + "/updates"},
      {"NO_PROXY", "127.0.0.1,localhost"},
      {"no_proxy", "127.0.0.1,localhost"},
  };
}

Condition windows_are(std::vector<std::string> labels) {
  return [labels = std::move(labels)](const Entries& entries) {
    return last_native(entries).value("windows", Json()) == Json(labels);
  };
}

Condition page_count(std::string label, std::string kind, int at_least) {
  return [=](const Entries& entries) { return count_page(entries, label, kind) >= at_least; };
}

Condition all_of(std::vector<Condition> conditions) {
  return [conditions = std::move(conditions)](const Entries& entries) {
    return std::ranges::all_of(conditions, [&](const Condition& c) { return c(entries); });
  };
}

bool reported(const Entries& entries, const std::string& label) {
  const Json records = last_native(entries).value("records", Json::object());
  return records.contains(label) && records[label].value("reported", false);
}

bool known(const Entries& entries, const std::string& label) {
  return last_native(entries).value("records", Json::object()).contains(label);
}

// Both pages are up and the registry says which of them reported its state.
Condition two_windows_up(bool main_reports) {
  return all_of({page_count("main", "ready", 1), page_count("doc-1", "ready", 1),
                 windows_are({"main", "doc-1"}), [main_reports](const Entries& entries) {
                   return known(entries, "doc-1") && !reported(entries, "doc-1") &&
                          reported(entries, "main") == main_reports;
                 }});
}

int finish(const char* name, const Checks& checks) {
  std::printf("%s: %d failed\n", name, checks.failures());
  return checks.failures() == 0 ? 0 : 1;
}

std::string status_text(const std::optional<int>& status) {
  return status ? "ended with " + std::to_string(*status) : "still running";
}

void sleep_for(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

}  // namespace

int quit_sweep(const std::string& self) {
  ScratchHome home;
  Site site;
  Checks checks;
  Journal& journal = site.journal();
  Child app(self, app_env("quit", site.port()));
  if (!checks.expect(app.started(), "the application starts")) return finish("quit", checks);

  if (!checks.expect(journal.wait_for(two_windows_up(true), kStartLimit),
                     "two windows: main reported its state, doc-1 never did"))
    return finish("quit", checks);

  app.signal(SIGINT);
  checks.expect(journal.wait_for(page_count("main", "close-request", 1), kStepLimit),
                "a quit request asks the page that reported");
  checks.expect(journal.wait_for(windows_are({"main"}), kStepLimit),
                "the window that never reported closes at once");
  checks.expect(journal.wait_for([](const Entries& e) { return !known(e, "doc-1"); }, kStepLimit),
                "the registry forgets the closed window");
  sleep_for(1500ms);
  checks.expect(app.running(), "the page cancelled: the application keeps running");
  checks.expect(windows_are({"main"})(journal.entries()), "the page cancelled: its window stays");

  app.signal(SIGINT);
  checks.expect(journal.wait_for(all_of({page_count("main", "close-request", 2),
                                         page_count("main", "deciding", 1)}),
                                 kStepLimit),
                "a second quit request asks the page again");
  // The page confirms 3 s after it said it is deciding; until then it has
  // not confirmed, so another quit request asks it once more.
  app.signal(SIGINT);
  checks.expect(journal.wait_for(page_count("main", "close-request", 3), kStepLimit),
                "a quit request while the page decides asks it again");
  sleep_for(1000ms);
  checks.expect(app.running(), "the exit waits while the page decides");
  const auto status = app.wait(kExitLimit);
  checks.expect(status == 0, "the application ends once the page confirms", status_text(status));

  const Entries entries = journal.entries();
  checks.expect(count_page(entries, "main", "close-request") == 3,
                "one close request per quit request");
  checks.expect(count_page(entries, "doc-1", "close-request") == 0,
                "the page that never reported never got a close request");
  return finish("quit", checks);
}

int close_button(const std::string& self) {
  ScratchHome home;
  Site site;
  Checks checks;
  Journal& journal = site.journal();
  Child app(self, app_env("close", site.port()));
  if (!checks.expect(app.started(), "the application starts")) return finish("close", checks);

  if (!checks.expect(journal.wait_for(two_windows_up(true), kStartLimit),
                     "two windows: main reported its state, doc-1 never did"))
    return finish("close", checks);

  site.tell_agent({{"op", "delete"}, {"label", "doc-1"}});
  checks.expect(journal.wait_for(windows_are({"main"}), kStepLimit),
                "the close button closes the window that never reported at once");
  checks.expect(journal.wait_for([](const Entries& e) { return !known(e, "doc-1"); }, kStepLimit),
                "the registry forgets the closed window");

  site.tell_agent({{"op", "delete"}, {"label", "main"}});
  checks.expect(journal.wait_for(page_count("main", "close-request", 1), kStepLimit),
                "the close button on the reported window asks its page");
  sleep_for(1500ms);
  checks.expect(app.running() && windows_are({"main"})(journal.entries()),
                "the page cancelled: its window stays");

  site.tell_agent({{"op", "delete"}, {"label", "main"}});
  checks.expect(journal.wait_for(all_of({page_count("main", "close-request", 2),
                                         page_count("main", "deciding", 1)}),
                                 kStepLimit),
                "a second press asks the page again");
  sleep_for(1000ms);
  checks.expect(app.running() && windows_are({"main"})(journal.entries()),
                "the window stays while the page decides");
  const auto status = app.wait(kExitLimit);
  checks.expect(status == 0, "the page confirms: the window closes and, the last one, ends the run",
                status_text(status));
  checks.expect(count_page(journal.entries(), "doc-1", "close-request") == 0,
                "the page that never reported never got a close request");
  return finish("close", checks);
}

int two_windows_screenshot(const std::string& self, const std::string& png) {
  ScratchHome home;
  Site site;
  Checks checks;
  Journal& journal = site.journal();
  Child app(self, app_env("screenshot", site.port()));
  if (!checks.expect(app.started(), "the application starts")) return finish("screenshot", checks);

  if (!checks.expect(journal.wait_for(two_windows_up(false), kStartLimit),
                     "two windows, neither reported its state"))
    return finish("screenshot", checks);

  // Side by side on the 1400x900 screen, overlapping at the corner.
  site.tell_agent(
      {{"op", "place"}, {"label", "main"}, {"x", 0}, {"y", 0}, {"width", 820}, {"height", 560}});
  site.tell_agent({{"op", "place"},
                   {"label", "doc-1"},
                   {"x", 580},
                   {"y", 340},
                   {"width", 820},
                   {"height", 560}});
  sleep_for(2500ms);
  std::error_code ignored;
  std::filesystem::remove(png, ignored);
  const int shot = run_program({"import", "-window", "root", png});
  const bool written = std::filesystem::is_regular_file(png, ignored) &&
                       std::filesystem::file_size(png, ignored) > 0;
  checks.expect(shot == 0 && written, "the screenshot is written to " + png,
                "import ended with " + std::to_string(shot));

  app.signal(SIGINT);
  const auto status = app.wait(kExitLimit);
  checks.expect(status == 0, "a quit request with no reported window ends at once",
                status_text(status));
  return finish("screenshot", checks);
}

namespace {

std::filesystem::path find_font() {
  const char* candidates[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                              "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                              "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"};
  for (const char* path : candidates)
    if (std::filesystem::is_regular_file(path)) return path;
  std::error_code error;
  std::set<std::filesystem::path> found;
  for (std::filesystem::recursive_directory_iterator it("/usr/share/fonts", error), end;
       !error && it != end; it.increment(error))
    if (it->path().extension() == ".ttf") found.insert(it->path());
  return found.empty() ? std::filesystem::path() : *found.begin();
}

std::string site_path(std::string_view path) {
  return "/v/" + std::string(kBuild) + "/" + std::string(path);
}

// The cached files by name with their bytes.
std::map<std::string, std::string> cached_files(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error))
    files[it->path().filename().string()] = read_bytes(it->path());
  return files;
}

}  // namespace

int remote_files(const std::string& self) {
  ScratchHome home;
  Site site;
  Checks checks;
  Journal& journal = site.journal();

  const auto font_file = find_font();
  if (!checks.expect(!font_file.empty(), "a TrueType font is installed under /usr/share/fonts"))
    return finish("remote", checks);
  std::printf("font: %s\n", font_file.c_str());
  const std::string font = read_bytes(font_file);
  const std::string script = read_bytes(remote_source_dir() / "remote.js");
  std::string tampered = read_bytes(remote_source_dir() / "tampered.js");
  tampered.replace(tampered.find("listed"), 6, "served");  // same length, other digest
  site.set_remote_files({{site_path(kFontPath), font},
                         {site_path(kScriptPath), script},
                         {site_path(kTamperedPath), tampered}});
  const auto cache = home.root() / "data" / std::string(kIdentifier) / "remote";

  for (int run = 1; run <= 2; ++run) {
    const std::string name = "run " + std::to_string(run) + ": ";
    Child app(self, app_env("remote", site.port(), font_file.string()));
    if (!checks.expect(journal.wait_for(page_count("main", "remote", run), kStartLimit),
                       name + "the page reports what it loaded"))
      return finish("remote", checks);
    const Json seen = *last_page_report(journal.entries(), "remote");
    checks.expect(seen.value("font", "") == "loaded" && seen.value("loaded", 0) >= 1,
                  name + "document.fonts has the remote face loaded", seen.dump());
    checks.expect(seen.value("script", false), name + "the remote script ran", seen.dump());
    checks.expect(!seen.value("tampered", true),
                  name + "the script whose bytes differ from the listed digest never ran",
                  seen.dump());
    app.signal(SIGINT);
    const auto status = app.wait(kExitLimit);
    checks.expect(status == 0, name + "the application ends", status_text(status));

    auto asked = site.take_remote_requests();
    if (run == 1) {
      checks.expect(asked[site_path(kFontPath)] == 1 && asked[site_path(kScriptPath)] == 1,
                    name + "the site is asked once for each file", Json(asked).dump());
      checks.expect(asked[site_path(kTamperedPath)] >= 1, name + "the tampered file is asked for");
      const std::map<std::string, std::string> want = {{sha256_hex(font), font},
                                                       {sha256_hex(script), script}};
      const auto got = cached_files(cache);
      std::string names;
      for (const auto& [file, bytes] : got)
        names += file + " (" + std::to_string(bytes.size()) + ") ";
      checks.expect(
          got == want,
          name + "the cache holds the two checked files under their digests, nothing else", names);
    } else {
      // The file that failed its check was never cached, so it is asked for again.
      const std::string seen_asked = Json(asked).dump();
      asked.erase(site_path(kTamperedPath));
      checks.expect(asked.empty(), name + "the site is asked for nothing that was cached",
                    seen_asked);
    }
  }
  return finish("remote", checks);
}

int outside_page(const std::string& self) {
  ScratchHome home;
  Site site;
  Checks checks;
  Journal& journal = site.journal();
  Child app(self, app_env("outside", site.port()));

  const auto reported_kind = [](std::string kind) {
    return [kind](const Entries& entries) { return last_page_report(entries, kind) != nullptr; };
  };
  if (!checks.expect(journal.wait_for(reported_kind("local-control"), kStartLimit),
                     "the local page reports its calls"))
    return finish("outside", checks);
  const Json local = last_page_report(journal.entries(), "local-control")->value("results", Json());
  for (const char* command : {"plugin:kavu-native|set_bars", "recent_list", "plugin:app|version"}) {
    checks.expect(local.contains(command) && local[command].contains("resolved"),
                  std::string("a local page may call ") + command, local.dump());
  }
  for (const char* read : {"read /e2e.js", "read kavu://app/e2e-config.js"}) {
    checks.expect(local.value(read, Json::object()).value("resolved", 0) == 200,
                  std::string("a local page may ") + read, local.dump());
  }

  if (!checks.expect(journal.wait_for(reported_kind("outside"), kStartLimit),
                     "the outside page reports its calls"))
    return finish("outside", checks);
  const Json outside = *last_page_report(journal.entries(), "outside");
  checks.expect(outside.value("api", "") == "object" && outside.value("label", "") == "main",
                "the page global is in the outside page of window main", outside.dump());
  const Json results = outside.value("results", Json::object());
  for (const char* command : {"plugin:kavu-native|set_bars", "recent_list", "plugin:app|version"}) {
    const std::string want = std::string("Command ") + command + " not allowed by ACL";
    const Json result = results.value(command, Json::object());
    checks.expect(result.value("rejected", "") == want,
                  std::string("the outside page is refused ") + command, result.dump());
  }
  const Json read = outside.value("read", Json::object());
  checks.expect(read.contains("error"), "the outside page cannot read the application's files",
                read.dump());
  checks.expect(outside.value("load", "") == "refused",
                "the outside page cannot load the application's files either", outside.dump());
  checks.expect(journal.wait_for(page_count("main", "ready", 1), kStepLimit),
                "a link from the outside page back to the application's page loads it");

  checks.expect(app.running(), "the application still runs");
  app.signal(SIGINT);
  const auto status = app.wait(kExitLimit);
  checks.expect(status == 0, "a quit request ends it", status_text(status));
  return finish("outside", checks);
}

int reopen_hidden_home(const std::string& self) {
  ScratchHome home;
  Site site;
  Checks checks;
  Journal& journal = site.journal();
  Child app(self, app_env("reopen", site.port()));
  if (!checks.expect(
          journal.wait_for(all_of({page_count("main", "ready", 1), windows_are({"main"})}),
                           kStartLimit),
          "the home window is up"))
    return finish("reopen", checks);

  const auto iconified = [](bool want) {
    return [want](const Entries& entries) {
      const Json list = last_native(entries).value("iconified", Json::array());
      return (list == Json::array({"main"})) == want;
    };
  };
  site.tell_agent({{"op", "iconify"}, {"label", "main"}});
  if (!checks.expect(journal.wait_for(iconified(true), kStepLimit),
                     "the home window is minimised (as a window manager does it)"))
    return finish("reopen", checks);

  // A second launch without files re-activates the running instance.
  Child again(self, app_env("reopen", site.port()));
  const auto second = again.wait(kStartLimit);
  checks.expect(second == 0, "the second launch hands over and ends", status_text(second));
  checks.expect(journal.wait_for(iconified(false), kStepLimit),
                "re-activation with only a minimised window brings the home window back");
  checks.expect(windows_are({"main"})(journal.entries()), "no second home window is made");

  app.signal(SIGINT);
  const auto status = app.wait(kExitLimit);
  checks.expect(status == 0, "a quit request ends it", status_text(status));
  return finish("reopen", checks);
}

namespace {

// A certificate authority for the run and a certificate for 127.0.0.1 signed by it.
bool make_test_ca(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const std::string d = dir.string();
  {
    FILE* ext = std::fopen((d + "/ext.cnf").c_str(), "w");
    if (!ext) return false;
    std::fputs("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n", ext);
    std::fclose(ext);
  }
  return run_program({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                      "-subj", "/CN=kavu-e2e-ca", "-keyout", d + "/ca.key", "-out",
                      d + "/ca.pem"}) == 0 &&
         run_program({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                      "-keyout", d + "/server.key", "-out", d + "/server.csr"}) == 0 &&
         run_program({"openssl", "x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem",
                      "-CAkey", d + "/ca.key", "-CAcreateserial", "-days", "2", "-extfile",
                      d + "/ext.cnf", "-out", d + "/server.pem"}) == 0;
}

}  // namespace

int update_page_calls(const std::string& self) {
  ScratchHome home;
  Site site;
  Checks checks;
  Journal& journal = site.journal();
  const auto ca = home.root() / "ca";
  if (!checks.expect(make_test_ca(ca), "openssl makes the test certificates"))
    return finish("update", checks);

  // The update server: the manifest request waits until the test lets it
  // go, then says there is nothing new.
  httplib::SSLServer server((ca / "server.pem").c_str(), (ca / "server.key").c_str());
  std::mutex mu;
  std::condition_variable released;
  bool hold = true;
  int manifests = 0;
  server.Get("/stable/latest-mac.json", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(mu);
    ++manifests;
    released.wait_for(lock, 30s, [&] { return !hold; });
    res.status = 204;
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  auto stop_server = [&] {
    {
      std::lock_guard lock(mu);
      hold = false;
    }
    released.notify_all();
    server.stop();
    if (serving.joinable()) serving.join();
  };

  auto env = app_env("update", site.port());
  env["KAVU_UPDATE_BASE_RUNTIME"] = "https://127.0.0.1:" + std::to_string(port);
  env["SSL_CERT_FILE"] = (ca / "ca.pem").string();
  Child app(self, env);
  const bool second_seen = journal.wait_for(page_count("main", "second", 1), kStartLimit);
  if (checks.expect(second_seen, "the second update_check is answered while the first waits")) {
    const Json second = *last_page_report(journal.entries(), "second");
    const Json answer = second.value("second", Json::object());
    checks.expect(
        answer.contains("resolved") && answer["resolved"].value("phase", "") == "checking",
        "it resolves with the status of that moment", second.dump());
    checks.expect(second.value("firstPending", false),
                  "it resolves at once, while the first still waits on the server", second.dump());
  }
  {
    std::lock_guard lock(mu);
    hold = false;
  }
  released.notify_all();
  if (checks.expect(journal.wait_for(page_count("main", "first", 1), kStepLimit),
                    "the first update_check is answered once the server answers")) {
    const Json first = last_page_report(journal.entries(), "first")->value("first", Json::object());
    checks.expect(first.contains("resolved") && first["resolved"].value("phase", "") == "latest" &&
                      first["resolved"].value("current", "") != "",
                  "it resolves with the status record after the check", first.dump());
  }
  {
    std::lock_guard lock(mu);
    checks.expect(manifests == 1, "only one request went to the update server",
                  std::to_string(manifests));
  }
  app.signal(SIGINT);
  const auto status = app.wait(kExitLimit);
  checks.expect(status == 0, "a quit request ends it", status_text(status));
  stop_server();
  return finish("update", checks);
}

}  // namespace kavu::e2e_app
