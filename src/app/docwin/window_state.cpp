#include <mutex>

#include "docwin/path_text.hpp"
#include "docwin/product_icon.hpp"
#include "docwin/window_commands.hpp"

namespace kavu {

fw::Status window_state(fw::App& app, const fw::Window& window, Wins& wins, WindowStateArgs args) {
  std::vector<std::string> shown;
  if (args.paths)
    shown = std::move(*args.paths);
  else if (args.path)
    shown.push_back(std::move(*args.path));
  // The comparison forms are worked out before the registry is locked: they
  // touch the file system, and routings on other threads wait on the lock.
  for (auto& path : shown) path = normalize_path(path);

  const std::string& label = window.label();
  bool product_changed = false;
  {
    std::lock_guard records_lock(wins.wins->mu);
    WinRecord& record = wins.wins->records[label];
    record.reported = true;
    if (args.busy) {
      record.busy = true;
    } else {
      // A page that reports itself free is still busy while paths wait for it.
      std::lock_guard opened_lock(wins.opened->mu);
      record.busy = wins.opened->queues.contains(label);
    }
    record.paths = std::move(shown);
    record.dirty = args.dirty;
    product_changed = record.product != args.product;
    record.product = args.product;
  }
  if (product_changed) {
    if (auto found = app.get_window(label)) set_icon_for_product(*found, args.product);
  }
  return {};
}

}  // namespace kavu
