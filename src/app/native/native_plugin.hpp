// The "kavu-native" plugin: ten commands that pages call as
// "plugin:kavu-native|<name>" with one argument, `payload`. Each call becomes
// a task that moves its work to the runtime's pool for blocking work (file
// copies, panels, starting programs), so neither the main thread nor an
// async worker ever waits on the file system or the user.
#pragma once

#include <optional>
#include <string_view>

#include "fw/app.hpp"
#include "fw/invoke.hpp"
#include "fw/plugin.hpp"

namespace kavu {

fw::Plugin init_native_plugin();
fw::Status native_plugin_setup(fw::App& app);
bool native_invoke_handler(fw::App& app, fw::Invoke& call);

// Selects the operation by its camelCase name.
fw::Result<fw::Json> dispatch_desktop_command(const fw::App& app, std::string_view operation,
                                              const fw::Json& payload);

// A non-empty text member of an object payload; none otherwise.
std::optional<std::string_view> payload_str(const fw::Json& payload, std::string_view member);

}  // namespace kavu
