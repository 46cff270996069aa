#include "e2e_support.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <stdexcept>

#include "fixture_assets.hpp"
#include "fw/page_scripts.hpp"

extern char** environ;

namespace kavu::e2e {

namespace {

const std::array<std::uint8_t, 32 * 32 * 4>& test_icon() {
  static const auto pixels = [] {
    std::array<std::uint8_t, 32 * 32 * 4> rgba{};
    for (std::size_t i = 0; i < 32 * 32; ++i) {
      rgba[i * 4] = static_cast<std::uint8_t>(i % 32 * 8);
      rgba[i * 4 + 1] = static_cast<std::uint8_t>(i / 32 * 8);
      rgba[i * 4 + 2] = 200;
      rgba[i * 4 + 3] = 255;
    }
    return rgba;
  }();
  return pixels;
}

}  // namespace

int run_program(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fw::Context test_context(const std::vector<std::string>& allowed) {
  fw::Context context;
  context.config.product_name = "KAVU E2E";
  context.config.version = "1.2.3";
  context.config.identifier = "com.kavuwerk.e2e";
  context.package_info.name = "KAVU E2E";
  context.package_info.version = *fw::SemVer::parse("1.2.3");
  context.assets = std::make_unique<FixtureAssets>(KAVU_E2E_PAGES);
  context.default_window_icon = {test_icon(), 32, 32};
  for (const auto& key : allowed) {
    fw::GrantedCommand grant;
    grant.windows.emplace_back("main");
    context.permissions.allowed[key].push_back(grant);
  }
  context.global_page_scripts = {fw::page_api_script(), fw::updater_api_script()};
  return context;
}

}  // namespace kavu::e2e
