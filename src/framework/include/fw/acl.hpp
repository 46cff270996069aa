// Permission tables: which plugin commands the pages of which windows may
// call. Fixed when the application is built and read-only afterwards.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// A window-label pattern where "*" stands for any run of characters.
class LabelPattern {
 public:
  explicit LabelPattern(std::string pattern) : pattern_(std::move(pattern)) {}
  bool matches(std::string_view label) const;
  const std::string& text() const { return pattern_; }

 private:
  std::string pattern_;
};

struct PermissionEntry {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct PermissionGroup {
  std::string identifier;
  std::vector<std::string> members;
};

struct PluginManifest {
  std::map<std::string, PermissionEntry> permissions;
  PermissionGroup default_group;
};

struct GrantedCommand {
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  bool local_only = true;
};

struct PermissionTables {
  std::map<std::string, PluginManifest> manifests;
  std::map<std::string, std::vector<GrantedCommand>> allowed;
  std::map<std::string, std::vector<GrantedCommand>> denied;

  // Whether a call of `key` ("plugin:<plugin>|<command>") from a page in the
  // window `label` may run.
  bool allows(std::string_view key, std::string_view label, bool local) const;
};

std::string acl_refusal(std::string_view key);  // "Command {} not allowed by ACL"

}  // namespace fw
