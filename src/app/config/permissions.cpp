#include "config/permissions.hpp"

namespace kavu {

fw::PermissionTables permission_tables() { return {}; }

}  // namespace kavu
