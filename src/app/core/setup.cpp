#include "core/run.hpp"
#include "docwin/launch.hpp"
#include "update/update_state.hpp"

namespace kavu {

fw::Status setup_app(fw::App& app) {
  // The web engine and the backend have started.
  end_start_guard();
  // The status must exist before the scheduler can read it, and both tasks
  // start only after it.
  init_update_state(app);
  app.runtime().spawn([app] { update_scheduler(app); });
  app.runtime().spawn([app] { launch_window_task(app); });
  return {};
}

}  // namespace kavu
