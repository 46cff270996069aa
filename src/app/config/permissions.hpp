// The permission tables: which plugin commands the pages of which windows may
// call. They are derived from one capability (apps/kavu-suite/capabilities/
// default.json, compiled in) and the manifests of the framework's plugins, the
// updater and our own native plugin; the application's own commands have no
// manifest and stay outside these tables.
#pragma once

#include <string_view>

#include "fw/acl.hpp"
#include "fw/basics.hpp"

namespace kavu {

// The capability file's text.
extern const std::string_view kCapabilityJson;

// The twelve manifests by key ("core", "core:window", ..., "kavu-native",
// "updater").
std::map<std::string, fw::PluginManifest> plugin_manifests();

// Expands a capability against `manifests`; a permission that names nothing
// is a fault of the build.
fw::PermissionTables resolve_capability(const fw::Json& capability,
                                        std::map<std::string, fw::PluginManifest> manifests);

fw::PermissionTables permission_tables();

}  // namespace kavu
