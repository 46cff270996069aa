#pragma once

#include "fw/acl.hpp"

namespace kavu {

// What the pages of the application's windows may call among the plugin
// commands.
fw::PermissionTables permission_tables();

}  // namespace kavu
