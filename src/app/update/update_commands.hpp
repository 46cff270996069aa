// The page commands of the updater. Each answers with the status record in
// its JSON form, or with an error text.
#pragma once

#include <string>

#include "fw/app.hpp"

namespace kavu {

fw::Result<fw::JsonText> update_status(fw::App& app);                                         // main
fw::Result<fw::JsonText> update_settings(fw::App& app, bool auto_mode, std::string channel);  // main
fw::Result<fw::JsonText> update_check(fw::App& app);                                          // task
// On success the application restarts and nothing is answered.
fw::Status update_apply(fw::App& app);  // task

}  // namespace kavu
