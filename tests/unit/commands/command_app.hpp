// The command table and the native plugin running on the headless backend,
// with the data and cache folders in a temporary folder of their own and
// scripted panels.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "config/permissions.hpp"
#include "core/commands.hpp"
#include "docwin/wins.hpp"
#include "fw/headless_panels.hpp"
#include "headless_app.hpp"
#include "native/native_plugin.hpp"

namespace testing_support {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    path_ = fs::temp_directory_path() /
            ("kavu-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const fs::path& path) {
  std::string text;
  if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
    char buffer[8192];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    std::fclose(in);
  }
  return text;
}

inline fw::Bytes bytes_of(std::string_view text) { return fw::Bytes(text.begin(), text.end()); }

class CommandApp : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", (temp_.path() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (temp_.path() / "cache").c_str(), 1);
    auto [backend, driver] = fw::headless::make_backend();
    fw::Builder builder(std::move(backend));
    builder.manage(kavu::Wins{})
        .invoke_handler(kavu::app_invoke_handler)
        .plugin(kavu::init_native_plugin())
        .panels(panels_.panels());
    fw::Context context = test_context();
    context.config.identifier = "com.kavuwerk.suite";
    context.permissions = kavu::permission_tables();
    auto app = builder.build(std::move(context));
    ASSERT_TRUE(app) << app.error().description;
    running_ = std::make_unique<RunningApp>(*app, driver);
    for (const char* label : {"main", "doc-1", "tools"})
      ASSERT_TRUE(running_->app().create_window({.label = label}));
  }
  void TearDown() override { running_.reset(); }

  fw::Responder::Outcome call(const std::string& command,
                              std::variant<fw::Json, fw::Bytes> body = fw::Json::object(),
                              std::map<std::string, std::string> headers = {},
                              const std::string& label = "main", bool local = true) {
    return driver().invoke(label, command, std::move(body), std::move(headers), local).get();
  }
  fw::Responder::Outcome native(const std::string& command, fw::Json payload,
                                const std::string& label = "main") {
    return call("plugin:kavu-native|" + command, fw::Json{{"payload", std::move(payload)}}, {},
                label);
  }

  static fw::Json json_of(const fw::Responder::Outcome& outcome) {
    EXPECT_TRUE(outcome.ok) << outcome.error;
    const fw::Json* value = std::get_if<fw::Json>(&outcome.value);
    return value ? *value : fw::Json();
  }
  static std::string bytes_text(const fw::Responder::Outcome& outcome) {
    EXPECT_TRUE(outcome.ok) << outcome.error;
    const fw::Bytes* bytes = std::get_if<fw::Bytes>(&outcome.value);
    if (bytes == nullptr) {
      ADD_FAILURE() << "not a byte reply";
      return {};
    }
    return std::string(bytes->begin(), bytes->end());
  }
  static std::string error_of(const fw::Responder::Outcome& outcome) {
    EXPECT_FALSE(outcome.ok);
    return outcome.error;
  }

  fw::App& app() { return running_->app(); }
  fw::headless::Driver& driver() { return running_->driver(); }
  fs::path data() const { return temp_.path() / "data" / "com.kavuwerk.suite"; }
  fs::path cache() const { return temp_.path() / "cache" / "com.kavuwerk.suite"; }
  const fs::path& root() const { return temp_.path(); }

  TempFolder temp_;
  fw::headless::ScriptedPanels panels_;
  std::unique_ptr<RunningApp> running_;
};

}  // namespace testing_support
