#include "update/update_commands.hpp"

namespace kavu {

namespace {
constexpr const char* kMissing = "updates are not available in this build";
}

fw::Result<fw::Json> update_status(fw::App&) { return fw::fail(kMissing); }
fw::Result<fw::Json> update_settings(fw::App&, bool, std::string) { return fw::fail(kMissing); }
fw::Result<fw::Json> update_check(fw::App&) { return fw::fail(kMissing); }
fw::Status update_apply(fw::App&) { return fw::fail(kMissing); }

}  // namespace kavu
