#include "fw/acl.hpp"

#include <gtest/gtest.h>

namespace {

TEST(LabelPattern, StarMatchesAnyRunIncludingNone) {
  struct Case {
    std::string_view pattern;
    std::string_view label;
    bool matches;
  };
  const Case cases[] = {
      {"doc-*", "doc-1", true},
      {"doc-*", "doc-", true},
      {"doc-*", "doc-12-x", true},
      {"doc-*", "doc", false},
      {"doc-*", "tools", false},
      {"doc-*", "xdoc-1", false},
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"*", "", true},
      {"*", "anything", true},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"*-*", "doc-1", true},
      {"a*a", "a", false},
      {"d?c", "doc", false},
      {"d?c", "d?c", true},
      {"**x", "abx", true},
      {"*ab", "aab", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::LabelPattern(std::string(c.pattern)).matches(c.label), c.matches)
        << c.pattern << " / " << c.label;
  }
}

fw::GrantedCommand grant(bool local_only = true) {
  return {{fw::LabelPattern("doc-*"), fw::LabelPattern("main")}, {}, local_only};
}

TEST(PermissionTables, GrantsCoverTheirWindowsForLocalPages) {
  fw::PermissionTables tables;
  tables.allowed["plugin:window|close"] = {grant()};
  tables.allowed["plugin:window|is_maximized"] = {grant(), grant()};

  EXPECT_TRUE(tables.allows("plugin:window|close", "main", true));
  EXPECT_TRUE(tables.allows("plugin:window|close", "doc-3", true));
  EXPECT_TRUE(tables.allows("plugin:window|close", "doc-", true));
  EXPECT_TRUE(tables.allows("plugin:window|is_maximized", "doc-1", true));

  EXPECT_FALSE(tables.allows("plugin:window|close", "tools", true));
  EXPECT_FALSE(tables.allows("plugin:window|close", "main", false));
  EXPECT_FALSE(tables.allows("plugin:window|is_maximized", "doc-1", false));
  EXPECT_FALSE(tables.allows("plugin:window|set_size", "main", true));
  EXPECT_FALSE(tables.allows("plugin:updater|check", "main", true));
}

TEST(PermissionTables, RemoteGrantsAndDenials) {
  fw::PermissionTables tables;
  tables.allowed["plugin:event|listen"] = {grant(false)};
  EXPECT_TRUE(tables.allows("plugin:event|listen", "main", false));

  tables.denied["plugin:event|listen"] = {{{fw::LabelPattern("doc-*")}, {}, true}};
  EXPECT_TRUE(tables.allows("plugin:event|listen", "main", true));
  EXPECT_FALSE(tables.allows("plugin:event|listen", "doc-2", true));
  EXPECT_FALSE(tables.allows("plugin:event|listen", "doc-2", false));
}

TEST(PermissionTables, RefusalText) {
  EXPECT_EQ(fw::acl_refusal("plugin:updater|check"),
            "Command plugin:updater|check not allowed by ACL");
}

}  // namespace
