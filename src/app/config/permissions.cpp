#include "config/permissions.hpp"

#include <string>
#include <vector>

namespace kavu {

namespace {

struct ManifestSource {
  std::string_view key;
  std::vector<std::string_view> commands;
  // Identifiers of the default group; none means every allow- entry.
  std::vector<std::string_view> default_group;
  bool default_is_all = false;
};

std::string dashed(std::string_view command) {
  std::string text(command);
  for (char& c : text)
    if (c == '_') c = '-';
  return text;
}

const std::vector<ManifestSource>& sources() {
  static const std::vector<ManifestSource> list{
      {"core",
       {},
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit",
        "fetch_data_store_identifiers", "identifier", "name", "register_listener",
        "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
        "supports_multiple_windows", "framework_version", "version"},
       {"allow-version", "allow-name", "allow-framework-version", "allow-identifier",
        "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
        "allow-supports-multiple-windows"}},
      {"core:event", {"listen", "unlisten", "emit", "emit_to"}, {}, true},
      {"core:image", {"new", "from_bytes", "from_path", "rgba", "size"}, {}, true},
      {"core:menu",
       {"new",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "create_default",
        "set_as_app_menu",
        "set_as_window_menu",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp",
        "is_checked",
        "set_checked",
        "set_icon"},
       {},
       true},
      {"core:path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
        "is_absolute"},
       {},
       true},
      {"core:resources", {"close"}, {}, true},
      {"core:tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
        "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
        "set_show_menu_on_left_click"},
       {},
       true},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
        "webview_show", "webview_size"},
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
        "allow-internal-toggle-devtools"}},
      {"core:window",
       {"activity_name",
        "available_monitors",
        "center",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "request_user_attention",
        "scale_factor",
        "scene_identifier",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_fullscreen_on_monitor",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize",
        "unminimize"},
       {"allow-get-all-windows",    "allow-scale-factor",
        "allow-inner-position",     "allow-outer-position",
        "allow-inner-size",         "allow-outer-size",
        "allow-is-fullscreen",      "allow-is-minimized",
        "allow-is-maximized",       "allow-is-focused",
        "allow-is-decorated",       "allow-is-resizable",
        "allow-is-maximizable",     "allow-is-minimizable",
        "allow-is-closable",        "allow-is-visible",
        "allow-is-enabled",         "allow-title",
        "allow-current-monitor",    "allow-primary-monitor",
        "allow-monitor-from-point", "allow-available-monitors",
        "allow-cursor-position",    "allow-theme",
        "allow-is-always-on-top",   "allow-activity-name",
        "allow-scene-identifier",   "allow-internal-toggle-maximize"}},
      {"kavu-native",
       {"import_uri", "export_to_uri", "save_as", "pick_file", "print", "share", "set_bars",
        "open_url", "reveal", "launch_urls"},
       {},
       true},
      {"updater", {"check", "download", "install", "download_and_install"}, {}, true},
  };
  return list;
}

// "core:window:allow-close" -> ("core:window", "allow-close").
std::pair<std::string, std::string> split_permission(std::string_view name) {
  const auto colon = name.rfind(':');
  if (colon == std::string_view::npos)
    throw fw::Fault("permission without a manifest: " + std::string(name));
  return {std::string(name.substr(0, colon)), std::string(name.substr(colon + 1))};
}

void collect(const std::map<std::string, fw::PluginManifest>& manifests, std::string_view name,
             std::vector<std::pair<std::string, const fw::PermissionEntry*>>& out, int depth) {
  if (depth > 8) throw fw::Fault("permission groups nest too deeply at " + std::string(name));
  auto [key, identifier] = split_permission(name);
  auto manifest = manifests.find(key);
  if (manifest == manifests.end())
    throw fw::Fault("no manifest for permission " + std::string(name));
  if (identifier == manifest->second.default_group.identifier) {
    for (const auto& member : manifest->second.default_group.members) {
      // Members name their own manifest's permissions by identifier alone.
      const bool qualified = member.find(':') != std::string::npos;
      collect(manifests, qualified ? member : key + ":" + member, out, depth + 1);
    }
    return;
  }
  auto entry = manifest->second.permissions.find(identifier);
  if (entry == manifest->second.permissions.end())
    throw fw::Fault("unknown permission " + std::string(name));
  out.emplace_back(key, &entry->second);
}

}  // namespace

std::map<std::string, fw::PluginManifest> plugin_manifests() {
  std::map<std::string, fw::PluginManifest> manifests;
  for (const auto& source : sources()) {
    fw::PluginManifest manifest;
    for (const auto command : source.commands) {
      const std::string allow = "allow-" + dashed(command);
      const std::string deny = "deny-" + dashed(command);
      manifest.permissions[allow] = {allow, {std::string(command)}, {}};
      manifest.permissions[deny] = {deny, {}, {std::string(command)}};
      if (source.default_is_all) manifest.default_group.members.push_back(allow);
    }
    manifest.default_group.identifier = "default";
    for (const auto member : source.default_group)
      manifest.default_group.members.emplace_back(member);
    manifests.emplace(std::string(source.key), std::move(manifest));
  }
  return manifests;
}

fw::PermissionTables resolve_capability(const fw::Json& capability,
                                        std::map<std::string, fw::PluginManifest> manifests) {
  fw::PermissionTables tables;
  fw::GrantedCommand grant;
  for (const auto& pattern : capability.at("windows"))
    grant.windows.emplace_back(pattern.get<std::string>());
  if (auto webviews = capability.find("webviews"); webviews != capability.end())
    for (const auto& pattern : *webviews) grant.webviews.emplace_back(pattern.get<std::string>());
  const auto local = capability.find("local");
  grant.local_only = local == capability.end() || !local->is_boolean() || local->get<bool>();

  std::vector<std::pair<std::string, const fw::PermissionEntry*>> entries;
  for (const auto& permission : capability.at("permissions"))
    collect(manifests, permission.get<std::string>(), entries, 0);
  for (const auto& [key, entry] : entries) {
    const std::string plugin = key.starts_with("core:") ? key.substr(5) : key;
    for (const auto& command : entry->allow)
      tables.allowed["plugin:" + plugin + "|" + command].push_back(grant);
  }
  tables.manifests = std::move(manifests);
  return tables;
}

fw::PermissionTables permission_tables() {
  return resolve_capability(fw::Json::parse(kCapabilityJson), plugin_manifests());
}

}  // namespace kavu
