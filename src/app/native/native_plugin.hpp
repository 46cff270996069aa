#pragma once

#include "fw/plugin.hpp"

namespace kavu {

// The "kavu-native" plugin: panels, import and saving, reveal, addresses.
fw::Plugin init_native_plugin();

}  // namespace kavu
