#include "docwin/window_events.hpp"

#include <mutex>
#include <type_traits>

#include "docwin/route.hpp"
#include "docwin/wins.hpp"
#include "fw/app.hpp"

namespace kavu {

namespace {

// Asks the page first when it has reported and not yet confirmed; a page
// that never reported has nothing to lose.
void on_close_requested(fw::App& app, fw::Window& window,
                        fw::window_event::CloseRequested& request) {
  Wins& wins = app.state<Wins>();
  if (!should_ask_before_close(wins, window.label())) return;
  request.prevent_close();
  (void)emit_to_window(app, window.label(), kCloseRequestEvent);
}

void on_destroyed(fw::App& app, const fw::Window& window) {
  Wins& wins = app.state<Wins>();
  {
    std::lock_guard lock(wins.wins->mu);
    wins.wins->records.erase(window.label());
  }
  // Paths the page never took go with it.
  std::lock_guard lock(wins.opened->mu);
  wins.opened->queues.erase(window.label());
}

}  // namespace

bool should_ask_before_close(Wins& wins, const std::string& label) {
  std::lock_guard lock(wins.wins->mu);
  auto it = wins.wins->records.find(label);
  return it != wins.wins->records.end() && it->second.reported && !it->second.closing;
}

void on_window_event(fw::Window& window, fw::WindowEvent& event) {
  auto core = window.app_core();
  if (!core) return;
  fw::App app(std::move(core));
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, fw::window_event::CloseRequested>) {
          on_close_requested(app, window, e);
        } else if constexpr (std::is_same_v<E, fw::window_event::Destroyed>) {
          on_destroyed(app, window);
        }
      },
      event);
}

}  // namespace kavu
