#include "core/commands.hpp"

namespace kavu {

// No command is answered yet: every call falls through to the framework's
// "not found".
bool app_invoke_handler(fw::App&, fw::Invoke&) { return false; }

}  // namespace kavu
