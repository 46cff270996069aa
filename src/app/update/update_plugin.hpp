#pragma once

#include "fw/basics.hpp"
#include "fw/plugin.hpp"

namespace kavu {

// The updater's plugin; its public key comes from `settings`.
fw::Plugin updater_plugin(const fw::Json& settings);

}  // namespace kavu
