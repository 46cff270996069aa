#include "update/update_state.hpp"

namespace kavu {

void init_update_state(fw::App&) {}
void update_scheduler(fw::App) {}

}  // namespace kavu
