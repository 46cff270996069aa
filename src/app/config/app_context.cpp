/*
 * Fills the framework context from compile-time constants: product identity, bundle settings, the
 * updater plugin with its public key, permissions, the default window icon and the page scripts.
 * It also takes ownership of the given asset provider.
 */
#include "config/app_context.hpp"

#include "config/permissions.hpp"
#include "fw/page_scripts.hpp"

namespace kavu {

const std::string_view kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOEZEMDcyRDE4QTg0Rjc3NwpSV1IzOTRTSzBYTF"
    "FqeVh3RmlpOEc3UGxrU0RMNUpVcEVUKzhmYkdPdUkyR3NZRFM4cUUxQlIvRwo=";

AppContext generate_context(std::unique_ptr<fw::AssetProvider> assets) {
  AppContext context;
  auto& config = context.config;
  config.product_name = kProductName;
  config.version = kVersion;
  config.identifier = kIdentifier;
  config.frontend_dir = "../web";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  config.rpm_release = "1";
  config.macos_minimum_system_version = "10.13";
  config.ios_minimum_system_version = "15.0";
  config.global_api = true;
  // plugins starts as an empty object, so updater is its only entry.
  config.plugins = fw::Json::object();
  config.plugins["updater"] = {{"pubkey", std::string(kUpdaterPublicKey)}};

  context.assets = std::move(assets);

  auto& package = context.package_info;
  package.name = kProductName;
  auto version = fw::SemVer::parse(kVersion);
  // kVersion must parse as a semantic version such as "0.2.3"; otherwise generate_context throws
  // fw::Fault instead of returning a context.
  if (!version) throw fw::Fault("the package version is not a semantic version");
  package.version = *version;
  package.authors = "KAVU Werk";
  package.description = "KAVU Suite 모바일 앱 — 0단계 기술 검증";
  package.package_name = "kavu-suite-app";

  context.permissions = permission_tables();
  context.default_window_icon = default_window_icon();
  context.global_page_scripts = {fw::page_api_script(), fw::updater_api_script()};
  return context;
}

}  // namespace kavu
