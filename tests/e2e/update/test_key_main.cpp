// KAVU Suite exactly as `run()` starts it, except that its configuration
// trusts the update key made for these tests (update_test_key.hpp, generated
// at build time) instead of the release key: the same configuration value
// the unit tests set. The shipped executable has no such switch.
#include <string>
#include <utility>

#include "config/embedded_table.hpp"
#include "core/run.hpp"
#include "core/run_events.hpp"
#include "fw/gtk.hpp"
#include "fw/gtk_panels.hpp"
#include "update_test_key.hpp"

int main() {
  kavu::AppContext context = kavu::context_on_own_thread(kavu::make_embedded_table());
  kavu::install_remote_assets(context);
  context.config.plugins["updater"]["pubkey"] = std::string(kavu_e2e::kUpdateTestPublicKey);
  auto app = kavu::assemble(fw::gtk::make_backend(std::string(kavu::kIdentifier)),
                            std::move(context), fw::gtk::make_panels());
  if (!app) kavu::startup_fault("KAVU Suite 앱을 시작하지 못했습니다: " + app.error().description);
  app->run(kavu::on_run_event);
}
