#pragma once

#include <memory>

#include "fw/assets.hpp"

namespace kavu {

// The front end compiled into the executable.
std::unique_ptr<fw::AssetProvider> make_embedded_table();

}  // namespace kavu
