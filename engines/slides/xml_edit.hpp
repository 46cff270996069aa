// Small edits of parsed parts that keep the part's own prefixes: new elements, attributes set
// or dropped, children found or placed where the schema's order wants them.
#pragma once
#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "slides/package.hpp"

namespace kavu::slides {

inline XmlNode element(std::string qname, std::string_view ns_uri) {
  XmlNode n;
  n.name = std::move(qname);
  auto colon = n.name.find(':');
  n.local = colon == std::string::npos ? n.name : n.name.substr(colon + 1);
  n.ns = std::string(ns_uri);
  return n;
}

inline void set_attr(XmlNode& n, std::string_view qname, std::string value) {
  for (auto& a : n.attrs)
    if (a.qname == qname) {
      a.value = std::move(value);
      return;
    }
  std::string q(qname);
  auto colon = q.find(':');
  n.attrs.push_back(
      {q, colon == std::string::npos ? q : q.substr(colon + 1), "", std::move(value)});
}

inline void drop_attr(XmlNode& n, std::string_view qname) {
  n.attrs.erase(
      std::remove_if(n.attrs.begin(), n.attrs.end(), [&](auto& a) { return a.qname == qname; }),
      n.attrs.end());
}

inline XmlNode* mchild(XmlNode* n, std::string_view ns_uri, std::string_view local) {
  if (!n) return nullptr;
  for (auto& c : n->children)
    if (!c.is_text() && c.ns == ns_uri && c.local == local) return &c;
  return nullptr;
}

// The prefix a part uses for a namespace ("a", "p" …), from its root's declarations.
inline std::string prefix_for(const XmlNode& root, std::string_view uri, std::string fallback) {
  for (const auto& a : root.attrs)
    if (a.ns == core::kXmlnsUri && a.value == uri)
      return a.local == "xmlns" ? std::string() : a.local;
  return fallback;
}

inline std::string qn(const std::string& prefix, std::string_view local) {
  return prefix.empty() ? std::string(local) : prefix + ":" + std::string(local);
}

// Drops the element children whose local names are listed.
template <class List>
void drop_children(XmlNode& n, const List& locals) {
  auto& ch = n.children;
  ch.erase(std::remove_if(ch.begin(), ch.end(),
                          [&](const XmlNode& c) {
                            return !c.is_text() &&
                                   std::find(locals.begin(), locals.end(), c.local) != locals.end();
                          }),
           ch.end());
}
inline void drop_children(XmlNode& n, std::initializer_list<std::string_view> locals) {
  drop_children<std::initializer_list<std::string_view>>(n, locals);
}

// Puts `c` before the first child named in `later` (the elements the schema orders after it),
// else at the end; answers the placed child.
inline XmlNode& insert_before(XmlNode& n, XmlNode c,
                              std::initializer_list<std::string_view> later) {
  auto at = std::find_if(n.children.begin(), n.children.end(), [&](const XmlNode& x) {
    return !x.is_text() && std::find(later.begin(), later.end(), x.local) != later.end();
  });
  return *n.children.insert(at, std::move(c));
}

}  // namespace kavu::slides
