/*
 * Tests data_dir and cache_dir, which build a per-application folder from the environment. An
 * absolute XDG variable wins. Otherwise an absolute HOME gives the ".local/share" or ".cache"
 * default. With neither, the result is the error "unknown path".
 */
#include "fw/paths.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Sets or clears the variables the folders come from and restores them
// afterwards, so other tests see the environment they started with.
class PathsTest : public ::testing::Test {
 protected:
  // Saves each variable before a test changes it; a nullopt remembers that the variable was unset.
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  // Restores in the same way that set changes: a saved value is written back and a missing one is
  // unset.
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }
  // A null value unsets the variable rather than setting it to an empty string, because the tests
  // treat unset and empty as separate cases.
  static void set(const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

  static constexpr const char* kNames[] = {"XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

constexpr std::string_view kId = "com.kavuwerk.suite";

TEST_F(PathsTest, XdgVariablesWinWhenAbsolute) {
  set("HOME", "/home/ana");
  set("XDG_DATA_HOME", "/xdg/data");
  set("XDG_CACHE_HOME", "/xdg/cache");
  EXPECT_EQ(fw::data_dir(kId).value(), "/xdg/data/com.kavuwerk.suite");
  EXPECT_EQ(fw::cache_dir(kId).value(), "/xdg/cache/com.kavuwerk.suite");
}

TEST_F(PathsTest, HomeDefaultsWhenXdgIsUnsetEmptyOrRelative) {
  set("HOME", "/home/ana");
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    set("XDG_DATA_HOME", xdg);
    set("XDG_CACHE_HOME", xdg);
    EXPECT_EQ(fw::data_dir(kId).value(), "/home/ana/.local/share/com.kavuwerk.suite");
    EXPECT_EQ(fw::cache_dir(kId).value(), "/home/ana/.cache/com.kavuwerk.suite");
  }
}

// HOME counts only when absolute, like the XDG variables. The last check runs with HOME still
// "relative-home", so the data folder comes from XDG_DATA_HOME alone.
TEST_F(PathsTest, NoFolderGivesUnknownPath) {
  set("XDG_DATA_HOME", nullptr);
  set("XDG_CACHE_HOME", "relative");
  for (const char* home : {static_cast<const char*>(nullptr), "", "relative-home"}) {
    set("HOME", home);
    EXPECT_EQ(fw::data_dir(kId).error(), "unknown path");
    EXPECT_EQ(fw::cache_dir(kId).error(), "unknown path");
  }
  // The XDG variable alone is enough.
  set("XDG_DATA_HOME", "/xdg/data");
  EXPECT_EQ(fw::data_dir(kId).value(), "/xdg/data/com.kavuwerk.suite");
}

}  // namespace
