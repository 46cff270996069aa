// A running application on the headless backend: the loop runs on a thread
// of its own, the test thread plays the pages and the user through the driver.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "fw/builder.hpp"
#include "fw/headless.hpp"

namespace testing_support {

// An asset provider over files held in memory.
class MapAssets : public fw::AssetProvider {
 public:
  explicit MapAssets(std::map<std::string, std::string, std::less<>> files = {})
      : files_(std::move(files)) {}
  void setup(fw::App&) override { ++setups; }
  std::optional<fw::Bytes> get(std::string_view key) override {
    auto it = files_.find(key);
    if (it == files_.end()) return std::nullopt;
    return fw::Bytes(it->second.begin(), it->second.end());
  }
  std::vector<fw::AssetEntry> iter() override { return {}; }
  std::vector<fw::CspHash> csp_hashes(std::string_view) override { return {}; }
  int setups = 0;

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

inline fw::Context test_context(std::unique_ptr<fw::AssetProvider> assets = nullptr) {
  fw::Context context;
  context.config.product_name = "Test";
  context.config.identifier = "com.example.test";
  context.package_info.name = "Test";
  context.assets = assets ? std::move(assets) : std::make_unique<MapAssets>();
  return context;
}

class RunningApp {
 public:
  RunningApp(fw::App app, fw::headless::Driver driver, fw::RunEventHandler handler = {})
      : app_(std::move(app)), driver_(std::move(driver)) {
    thread_ = std::thread([this, handler = std::move(handler)] {
      code_ = app_.run_return(handler ? handler : [](fw::App&, fw::RunEvent&) {});
    });
  }
  ~RunningApp() { stop(0); }

  // Ends the loop (an exit with a code is never held back by tests' handlers
  // unless they say so) and waits for it.
  std::optional<int> stop(int code) {
    if (thread_.joinable()) {
      if (!driver_.quit_code()) app_.exit(code);
      thread_.join();
    }
    return code_;
  }
  std::optional<int> join() {
    if (thread_.joinable()) thread_.join();
    return code_;
  }

  fw::App& app() { return app_; }
  fw::headless::Driver& driver() { return driver_; }

 private:
  fw::App app_;
  fw::headless::Driver driver_;
  std::optional<int> code_;
  std::thread thread_;
};

}  // namespace testing_support
