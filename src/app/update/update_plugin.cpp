#include "update/update_plugin.hpp"

namespace kavu {

fw::Plugin updater_plugin(const fw::Json&) { return fw::Plugin{"updater", nullptr, nullptr}; }

}  // namespace kavu
