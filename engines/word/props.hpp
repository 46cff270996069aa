// Paragraph and run properties as flat key/value objects: what the view needs to lay text out
// and what the writer compares to learn which property elements an edit touched. Each key
// belongs to one property element (sz to <w:sz>, il/ir/fl/hg to <w:ind> ...), so an edit that
// changes a key rewrites that element only and every other child of <w:pPr>/<w:rPr> is copied.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/xml.hpp"

namespace kavu::word {

using core::JsonValue;
using core::parse_json;

struct ThemeFonts {
  std::string major_latin, minor_latin, major_ea, minor_ea;
};

// JSON values of the model, made in one step.
inline JsonValue json_bool(bool b) {
  JsonValue v;
  v.type = JsonValue::Type::kBool;
  v.boolean = b;
  return v;
}
inline JsonValue json_number(double d) {
  JsonValue v;
  v.type = JsonValue::Type::kNumber;
  v.number = d;
  return v;
}
inline JsonValue json_text(std::string_view s) {
  JsonValue v;
  v.type = JsonValue::Type::kString;
  v.string = std::string(s);
  return v;
}

enum class PropKind { kRun, kParagraph };

// Reads one property element (a child of rPr or pPr) into props; unknown elements are ignored.
void read_prop_element(PropKind kind, const core::XmlNode& el, const ThemeFonts& theme,
                       JsonValue& props);
// All property children of an rPr/pPr element (a null node gives an empty object).
JsonValue read_props(PropKind kind, const core::XmlNode* container, const ThemeFonts& theme);
// Copies every key of `over` onto `base`.
void merge_props(JsonValue& base, const JsonValue& over);

// The property element a child's local name stands for, and the keys it carries; empty when
// the element is not one the editor changes.
const std::vector<std::string>& prop_keys(PropKind kind, std::string_view local);
// The local names of every element the editor may change, in schema order.
const std::vector<std::string>& prop_elements(PropKind kind);
// The element written for its keys in props ("" when none of them is set).
std::string write_prop_element(PropKind kind, std::string_view local, const JsonValue& props);
// Schema order of a property element's local name within rPr/pPr; -1 when unknown.
int prop_rank(PropKind kind, std::string_view local);

// An attribute by local name, whatever its prefix.
std::string_view attr_local(const core::XmlNode& n, std::string_view local);
const core::XmlNode* child_local(const core::XmlNode& n, std::string_view local);
// OOXML on/off values ("0", "false", "off" are off; absence of w:val is on).
bool on_off(const core::XmlNode& n);

}  // namespace kavu::word
