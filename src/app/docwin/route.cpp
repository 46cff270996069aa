#include "docwin/route.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "docwin/create.hpp"
#include "docwin/path_text.hpp"

namespace kavu {

namespace {

struct Holder {
  std::string label;
  bool solo = false;
};

std::optional<Holder> find_holder(Wins& wins, const std::string& form,
                                  const std::optional<std::string>& excluded) {
  std::lock_guard lock(wins.wins->mu);
  for (const auto& [label, record] : wins.wins->records) {
    if (excluded && label == *excluded) continue;
    if (std::find(record.paths.begin(), record.paths.end(), form) != record.paths.end())
      return Holder{label, record.solo};
  }
  return std::nullopt;
}

std::optional<std::string> choose_target(Wins& wins, const std::optional<std::string>& preferred,
                                         const std::optional<std::string>& excluded) {
  std::lock_guard records_lock(wins.wins->mu);
  std::lock_guard opened_lock(wins.opened->mu);
  if (preferred) {
    if (is_reusable_window(wins, *preferred, excluded)) return preferred;
    auto it = wins.wins->records.find(*preferred);
    // A reported tabbed window takes every document it is offered.
    if (it != wins.wins->records.end() && it->second.reported && !it->second.solo) return preferred;
  }
  // The map is ordered by label bytes, so the first reusable one is the
  // smallest.
  for (const auto& [label, record] : wins.wins->records)
    if (is_reusable_window(wins, label, excluded)) return label;
  return std::nullopt;
}

void queue_path(Wins& wins, const std::string& label, const std::string& path) {
  std::lock_guard lock(wins.opened->mu);
  wins.opened->queues[label].push_back(path);
}

void route_home(fw::App& app, Wins& wins) {
  std::optional<std::string> home;
  {
    std::lock_guard lock(wins.wins->mu);
    for (const auto& [label, record] : wins.wins->records) {
      if (!record.solo) {
        home = label;
        break;
      }
    }
  }
  if (home) {
    if (auto window = app.get_window(*home)) return focus_window(*window);
  }
  (void)create_doc_window(app, std::nullopt, {}, false, std::nullopt);
}

void route_one(fw::App& app, Wins& wins, const std::string& path,
               const std::optional<std::string>& preferred,
               const std::optional<std::string>& excluded) {
  const std::string form = normalize_path(path);
  if (auto holder = find_holder(wins, form, excluded)) {
    if (auto window = app.get_window(holder->label)) {
      if (!holder->solo) {
        // The tabbed window is told again so that it can bring that tab up.
        queue_path(wins, holder->label, path);
        (void)emit_to_window(app, holder->label, kOpenedEvent);
      }
      return focus_window(*window);
    }
  }
  if (auto target = choose_target(wins, preferred, excluded)) {
    if (auto window = app.get_window(*target)) {
      queue_path(wins, *target, path);
      {
        std::lock_guard lock(wins.wins->mu);
        auto it = wins.wins->records.find(*target);
        if (it != wins.wins->records.end() && it->second.solo) it->second.busy = true;
      }
      (void)emit_to_window(app, *target, kOpenedEvent);
      return focus_window(*window);
    }
  }
  auto made = create_doc_window(app, std::nullopt, {path}, true, std::nullopt);
  if (!made) std::fprintf(stderr, "[kavu-app] 창을 만들지 못했습니다: %s\n", made.error().c_str());
}

}  // namespace

bool is_reusable_window(const Wins& wins, const std::string& label,
                        const std::optional<std::string>& excluded) {
  if (excluded && label == *excluded) return false;
  auto it = wins.wins->records.find(label);
  if (it == wins.wins->records.end()) return false;
  const WinRecord& record = it->second;
  return record.reported && record.solo && !record.busy && !wins.opened->queues.contains(label);
}

void route_open_paths(fw::App& app, std::vector<std::string> paths,
                      std::optional<std::string> preferred, std::optional<std::string> excluded) {
  Wins& wins = app.state<Wins>();
  if (paths.empty()) return route_home(app, wins);
  for (const auto& path : paths) route_one(app, wins, path, preferred, excluded);
}

void focus_window(const fw::Window& window) {
  (void)window.unminimize();
  (void)window.show();
  (void)window.set_focus();
}

fw::Status emit_to_window(fw::App& app, const std::string& label, const std::string& event) {
  return app.emit_to(label, event, nullptr);
}

}  // namespace kavu
