#include "fw/acl.hpp"

#include <algorithm>

namespace fw {

// Glob match where "*" is the only metacharacter. On a mismatch the last
// "*" takes one more character and matching resumes after it; earlier stars
// never need to be revisited, so the cost stays linear in practice.
bool LabelPattern::matches(std::string_view label) const {
  const std::string_view pattern = pattern_;
  std::size_t p = 0;
  std::size_t l = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

// Each window holds one web view under the window's own label, so a web-view
// pattern is matched against the same label.
bool covers(const GrantedCommand& grant, std::string_view label) {
  const auto match = [&](const LabelPattern& pattern) { return pattern.matches(label); };
  return std::ranges::any_of(grant.windows, match) || std::ranges::any_of(grant.webviews, match);
}

}  // namespace

bool PermissionTables::allows(std::string_view key, std::string_view label, bool local) const {
  const auto granted = allowed.find(std::string(key));
  if (granted == allowed.end()) return false;
  const bool allowed_here = std::ranges::any_of(granted->second, [&](const GrantedCommand& g) {
    return (local || !g.local_only) && covers(g, label);
  });
  if (!allowed_here) return false;
  // A denial refuses whatever page asks, local or not.
  const auto refused = denied.find(std::string(key));
  if (refused == denied.end()) return true;
  return std::ranges::none_of(refused->second,
                              [&](const GrantedCommand& g) { return covers(g, label); });
}

std::string acl_refusal(std::string_view key) {
  std::string text = "Command ";
  text += key;
  text += " not allowed by ACL";
  return text;
}

}  // namespace fw
