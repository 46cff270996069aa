#include "driver.hpp"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "shared.hpp"

extern char** environ;

namespace kavu::e2e_app {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(50);

bool is_proxy_variable(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.ends_with("_proxy");
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

int exit_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

}  // namespace

void Journal::add(std::string from, Json body) {
  {
    std::lock_guard lock(mu_);
    entries_.push_back({std::move(from), std::move(body)});
  }
  changed_.notify_all();
}

std::vector<Entry> Journal::entries() const {
  std::lock_guard lock(mu_);
  return entries_;
}

bool Journal::wait_for(const std::function<bool(const std::vector<Entry>&)>& done,
                       std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, limit, [&] { return done(entries_); });
}

Site::Site() {
  // Pages of the page scheme report across origins; their answers must be readable.
  server_.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
  server_.Post("/report", [this](const httplib::Request& request, httplib::Response& response) {
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) body = {{"unreadable", request.body}};
    std::printf("page: %s\n", body.dump().c_str());
    std::fflush(stdout);
    journal_.add("page", std::move(body));
    response.set_content("{}", "application/json");
  });
  server_.Post("/native", [this](const httplib::Request& request, httplib::Response& response) {
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) body = {{"unreadable", request.body}};
    std::printf("agent: %s\n", body.dump().c_str());
    std::fflush(stdout);
    journal_.add("native", std::move(body));
    response.set_content("{}", "application/json");
  });
  server_.Get("/agent", [this](const httplib::Request&, httplib::Response& response) {
    Json commands = Json::array();
    {
      std::lock_guard lock(mu_);
      while (!agent_commands_.empty()) {
        commands.push_back(std::move(agent_commands_.front()));
        agent_commands_.pop_front();
      }
    }
    response.set_content(commands.dump(), "application/json");
  });
  server_.Get("/outside.html", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(read_bytes(pages_dir() / "outside.html"), "text/html; charset=utf-8");
  });
  server_.Get("/v/.*", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mu_);
    ++remote_requests_[request.path];
    auto file = remote_files_.find(request.path);
    if (file == remote_files_.end()) {
      response.status = 404;
      return;
    }
    response.set_content(file->second, "application/octet-stream");
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the loopback server has no port");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Site::~Site() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void Site::set_remote_files(std::map<std::string, std::string> files) {
  std::lock_guard lock(mu_);
  remote_files_ = std::move(files);
}

std::map<std::string, int> Site::take_remote_requests() {
  std::lock_guard lock(mu_);
  return std::exchange(remote_requests_, {});
}

void Site::tell_agent(Json command) {
  std::lock_guard lock(mu_);
  agent_commands_.push_back(std::move(command));
}

Child::Child(const std::string& self, const std::map<std::string, std::string>& env) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    const std::string name(text.substr(0, text.find('=')));
    if (is_proxy_variable(name) || env.contains(name)) continue;
    entries.emplace_back(text);
  }
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  pid_ = spawn({self}, entries);
}

Child::~Child() {
  if (!running()) return;
  std::fprintf(stderr, "the application is still running; killing it\n");
  kill(pid_, SIGKILL);
  int raw = 0;
  waitpid(pid_, &raw, 0);
}

bool Child::running() {
  if (pid_ <= 0 || status_) return false;
  int raw = 0;
  if (waitpid(pid_, &raw, WNOHANG) == pid_) {
    status_ = exit_status(raw);
    return false;
  }
  return true;
}

void Child::signal(int number) const {
  if (pid_ > 0 && !status_) kill(pid_, number);
}

std::optional<int> Child::wait(std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (running()) {
    if (Clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(kPoll);
  }
  return status_;
}

bool Checks::expect(bool ok, const std::string& what, const std::string& detail) {
  if (ok) {
    std::printf("PASS %s\n", what.c_str());
  } else {
    ++failures_;
    std::printf("FAIL %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  }
  std::fflush(stdout);
  return ok;
}

int count_page(const std::vector<Entry>& entries, const std::string& label,
               const std::string& kind) {
  int count = 0;
  for (const auto& entry : entries)
    if (entry.from == "page" && entry.body.value("label", "") == label &&
        entry.body.value("kind", "") == kind)
      ++count;
  return count;
}

const Json* last_page_report(const std::vector<Entry>& entries, const std::string& kind) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->from == "page" && it->body.value("kind", "") == kind) return &it->body;
  return nullptr;
}

Json last_native(const std::vector<Entry>& entries) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->from == "native") return it->body;
  return Json::object();
}

int run_program(const std::vector<std::string>& args) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
  const pid_t pid = spawn(args, env);
  if (pid <= 0) return -1;
  int raw = 0;
  if (waitpid(pid, &raw, 0) < 0) return -1;
  return exit_status(raw);
}

}  // namespace kavu::e2e_app
