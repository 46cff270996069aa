#include "core/ooxml_util.hpp"

#include <cstdlib>

namespace kavu::core::ooxml {

std::string_view attr_of(const XmlReader& r, std::string_view local) {
  for (const auto& a : r.attrs())
    if (a.local == local && a.ns != kXmlnsUri) return a.value;
  return {};
}

std::string_view attr_local(const XmlNode& n, std::string_view local, std::string_view fallback) {
  for (const auto& a : n.attrs)
    if (a.local == local && a.ns != kXmlnsUri) return a.value;
  return fallback;
}

void for_each_element(const XmlNode& n, const std::function<void(const XmlNode&)>& fn) {
  for (const auto& c : n.children) {
    if (c.is_text()) continue;
    if (c.ns == kMcNs && c.local == "AlternateContent") {
      const XmlNode* pick = nullptr;
      for (const auto& b : c.children)
        if (!b.is_text() && b.local == "Fallback") pick = &b;
      if (!pick)
        for (const auto& b : c.children)
          if (!b.is_text() && b.local == "Choice") {
            pick = &b;
            break;
          }
      if (pick) for_each_element(*pick, fn);
      continue;
    }
    fn(c);
  }
}

const XmlNode* first_child(const XmlNode& n, std::string_view local) {
  const XmlNode* found = nullptr;
  for_each_element(n, [&](const XmlNode& c) {
    if (!found && c.local == local) found = &c;
  });
  return found;
}

double to_double(std::string_view text, double fallback) {
  if (text.empty() || text.size() > 64) return fallback;
  char buf[65];
  text.copy(buf, text.size());
  buf[text.size()] = '\0';
  char* end = nullptr;
  double v = std::strtod(buf, &end);
  return end == buf ? fallback : v;
}

std::int64_t to_int(std::string_view text, std::int64_t fallback) {
  if (text.empty() || text.size() > 20) return fallback;
  char buf[21];
  text.copy(buf, text.size());
  buf[text.size()] = '\0';
  char* end = nullptr;
  long long v = std::strtoll(buf, &end, 10);
  return end == buf ? fallback : v;
}

bool to_bool(std::string_view text, bool fallback) {
  if (text == "1" || text == "true") return true;
  if (text == "0" || text == "false") return false;
  return fallback;
}

}  // namespace kavu::core::ooxml
