#include "native/native_plugin.hpp"

namespace kavu {

fw::Plugin init_native_plugin() { return fw::Plugin{"kavu-native", nullptr, nullptr}; }

}  // namespace kavu
