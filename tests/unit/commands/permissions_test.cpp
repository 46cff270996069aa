// The permission tables compiled from the capability file.
#include <gtest/gtest.h>

#include "config/permissions.hpp"

namespace {

// Each test gets its own freshly compiled copy of the tables.
class Permissions : public ::testing::Test {
 protected:
  fw::PermissionTables tables = kavu::permission_tables();
};

TEST_F(Permissions, TwelveManifestsAndTheirEntries) {
  EXPECT_EQ(tables.manifests.size(), 12u);
  const std::pair<const char*, std::size_t> commands[] = {
      {"core", 0},          {"core:app", 16},    {"core:event", 4},     {"core:image", 5},
      {"core:menu", 22},    {"core:path", 8},    {"core:resources", 1}, {"core:tray", 12},
      {"core:webview", 18}, {"core:window", 79}, {"kavu-native", 10},   {"updater", 4}};
  for (const auto& [key, count] : commands)
    EXPECT_EQ(tables.manifests.at(key).permissions.size(), 2 * count) << key;
  // The default group is checked by size only. The allow/deny pair for set_title shows that each
  // permission lists exactly one command on its own side.
  const auto& window = tables.manifests.at("core:window");
  EXPECT_EQ(window.default_group.identifier, "default");
  EXPECT_EQ(window.default_group.members.size(), 28u);
  const auto& set_title = window.permissions.at("allow-set-title");
  EXPECT_EQ(set_title.allow, std::vector<std::string>{"set_title"});
  EXPECT_TRUE(set_title.deny.empty());
  EXPECT_EQ(window.permissions.at("deny-set-title").deny, std::vector<std::string>{"set_title"});
  EXPECT_EQ(tables.manifests.at("core").default_group.members.size(), 9u);
}

TEST_F(Permissions, OneHundredSevenKeysAndOneHundredEightGrants) {
  EXPECT_EQ(tables.allowed.size(), 107u);
  std::size_t grants = 0;
  for (const auto& [key, list] : tables.allowed) grants += list.size();
  EXPECT_EQ(grants, 108u);
  EXPECT_EQ(tables.allowed.at("plugin:window|is_maximized").size(), 2u);
  EXPECT_TRUE(tables.denied.empty());
  std::map<std::string, int> per_plugin;
  // Keys have the form "plugin:<name>|<command>". substr(7, ...) takes the text between the
  // 7-character prefix and the '|'; for example, "plugin:window|close" gives "window".
  for (const auto& [key, list] : tables.allowed) ++per_plugin[key.substr(7, key.find('|') - 7)];
  // updater has no entry at all, which matches the refused "plugin:updater|check" check below.
  EXPECT_EQ(per_plugin, (std::map<std::string, int>{{"app", 8},
                                                    {"event", 4},
                                                    {"image", 5},
                                                    {"menu", 22},
                                                    {"path", 8},
                                                    {"resources", 1},
                                                    {"tray", 12},
                                                    {"webview", 4},
                                                    {"window", 33},
                                                    {"kavu-native", 10}}));
}

TEST_F(Permissions, Checks) {
  struct Case {
    const char* key;
    const char* label;
    bool local;
    bool allowed;
  };
  // The "doc-3" and "doc-" labels pass while "tools" fails, and a non-local call from "main"
  // fails. Commands that are not granted, such as set_size and exit, fail even from "main".
  const Case cases[] = {
      {"plugin:window|close", "doc-3", true, true},
      {"plugin:window|close", "main", true, true},
      {"plugin:window|close", "doc-", true, true},
      {"plugin:window|close", "tools", true, false},
      {"plugin:window|close", "main", false, false},
      {"plugin:window|set_size", "main", true, false},
      {"plugin:window|is_maximized", "main", true, true},
      {"plugin:updater|check", "main", true, false},
      {"plugin:kavu-native|print", "doc-1", true, true},
      {"plugin:app|version", "main", true, true},
      {"plugin:event|listen", "doc-9", true, true},
      {"plugin:app|exit", "main", true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tables.allows(c.key, c.label, c.local), c.allowed) << c.key << " " << c.label;
}

TEST(Capability, UnknownPermissionsAreABuildFault) {
  const fw::Json capability = {{"windows", {"main"}}, {"permissions", {"core:window:allow-fly"}}};
  // An unknown permission identifier makes the resolve throw rather than being skipped.
  EXPECT_THROW(kavu::resolve_capability(capability, kavu::plugin_manifests()), fw::Fault);
}

}  // namespace
