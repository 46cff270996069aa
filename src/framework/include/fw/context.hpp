// What the framework must know about an application, assembled once at start.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fw/acl.hpp"
#include "fw/assets.hpp"
#include "fw/basics.hpp"
#include "fw/image.hpp"
#include "fw/semver.hpp"

namespace fw {

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_dir;
  std::vector<std::string> bundle_icons;
  std::string rpm_release;
  std::string macos_minimum_system_version;
  std::string ios_minimum_system_version;
  bool global_api = true;
  Json plugins = Json::object();  // plugin name -> its settings
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct Context {
  AppConfig config;
  PackageInfo package_info;
  std::unique_ptr<AssetProvider> assets;
  ImageView default_window_icon;
  PermissionTables permissions;
  // Put into every page before the page's own scripts, in this order.
  std::vector<std::string_view> global_page_scripts;
};

}  // namespace fw
