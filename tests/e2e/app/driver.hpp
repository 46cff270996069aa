// The driver half of the test: a scratch home, the loopback server that the
// pages and the agent report to (and that serves the remote files and the
// outside page), the application as a child process, and the checks.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fw/basics.hpp"
#include "scratch_home.hpp"

namespace kavu::e2e_app {

using fw::Json;
using Clock = std::chrono::steady_clock;

using kavu::e2e::ScratchHome;

// What the pages ("page") and the agent ("native") told the driver, in order.
struct Entry {
  std::string from;
  Json body;
};

class Journal {
 public:
  void add(std::string from, Json body);
  std::vector<Entry> entries() const;
  // Waits until `done` holds over the entries, at most `limit`.
  bool wait_for(const std::function<bool(const std::vector<Entry>&)>& done,
                std::chrono::milliseconds limit) const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<Entry> entries_;
};

// The loopback server. Remote files are served from `remote_files` by their
// path under the site ("/v/{build}/..."), and every request for one is counted.
class Site {
 public:
  Site();
  ~Site();
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  int port() const { return port_; }
  Journal& journal() { return journal_; }
  void set_remote_files(std::map<std::string, std::string> files);
  // Requests for remote files since the last call, by path.
  std::map<std::string, int> take_remote_requests();
  // Queued for the agent, which fetches it within a tenth of a second.
  void tell_agent(Json command);

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  Journal journal_;
  std::mutex mu_;
  std::map<std::string, std::string> remote_files_;
  std::map<std::string, int> remote_requests_;
  std::deque<Json> agent_commands_;
};

// The application started again from this binary with the scenario's
// variables. Killed if it is still running when the handle goes.
class Child {
 public:
  Child(const std::string& self, const std::map<std::string, std::string>& env);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  bool running();
  void signal(int number) const;
  // The exit status once it ended within `limit` (-1 for a signal), none on overrun.
  std::optional<int> wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Prints PASS / FAIL lines and counts the failures.
class Checks {
 public:
  bool expect(bool ok, const std::string& what, const std::string& detail = {});
  int failures() const { return failures_; }

 private:
  int failures_ = 0;
};

// Journal queries.
const Json* last_page_report(const std::vector<Entry>& entries, const std::string& kind);
int count_page(const std::vector<Entry>& entries, const std::string& label,
               const std::string& kind);
// The agent's latest view of the windows and the registry.
Json last_native(const std::vector<Entry>& entries);

// Runs a program found on PATH (no shell) and gives its exit status.
int run_program(const std::vector<std::string>& args);

}  // namespace kavu::e2e_app
