// Small helpers over core's XML tree for Office Open XML parts, whose elements may carry any
// prefix (the "cell" flavour writes "x:" on every element) and whose vendor extensions sit in
// mc:AlternateContent. Their own namespace keeps them out of argument-dependent lookup for
// engines that have helpers of the same names.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/xml.hpp"

namespace kavu::core::ooxml {

inline constexpr std::string_view kMcNs =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";

// An attribute by local name, whatever its prefix (relationship ids are "r:id" or "x:id" …).
std::string_view attr_local(const XmlNode& n, std::string_view local,
                            std::string_view fallback = {});
// The same for the element a streaming reader stands on (namespace declarations aside).
std::string_view attr_of(const XmlReader& r, std::string_view local);
// Calls fn for every element child in document order. An mc:AlternateContent wrapper is not a
// child of its own: its Fallback (else its first Choice) stands in its place, so elements
// counted by position (styles) keep their indexes.
void for_each_element(const XmlNode& n, const std::function<void(const XmlNode&)>& fn);
const XmlNode* first_child(const XmlNode& n, std::string_view local);
double to_double(std::string_view text, double fallback = 0);
std::int64_t to_int(std::string_view text, std::int64_t fallback = 0);
bool to_bool(std::string_view text, bool fallback = false);

}  // namespace kavu::core::ooxml
