/*
 * Edits a drawing part's text in place, leaving every untouched byte as it was. objects_of lists
 * the byte span of each anchor or AlternateContent directly under the root. The object indices
 * used by place_object and remove_objects are positions in that list. place_object rewrites each
 * anchor inside one span through placed, which gathers replacement texts and splices them into the
 * anchor. remove_objects cuts whole spans out of the text.
 */
#include "sheet/object_edit.hpp"

#include <algorithm>
#include <utility>

#include "sheet/markup.hpp"
#include "sheet/model.hpp"
#include "sheet/xml_util.hpp"

namespace kavu::sheet {
namespace {

using core::Result;

bool is_anchor(std::string_view l) {
  return l == "twoCellAnchor" || l == "oneCellAnchor" || l == "absoluteAnchor";
}

struct Span {
  std::size_t start = 0, end = 0;
};

// The drawing's objects: [start, end) of each anchor (or AlternateContent) under the root.
Result<std::vector<Span>> objects_of(std::string_view x) {
  std::vector<Span> out;
  Tag t;
  std::size_t pos = 0;
  bool in_root = false;
  while (next_tag(x, pos, t)) {
    pos = t.end;
    // The first tag is the root. A closing tag there means the drawing is damaged, and an empty
    // root has no objects.
    if (!in_root) {
      if (t.closing) return core::fail("the drawing is damaged");
      if (t.empty) return out;
      in_root = true;
      continue;
    }
    if (t.closing) return out;
    const auto l = local_of(t.name);
    // Each child is skipped whole, so anchors nested inside an AlternateContent are not listed
    // separately. Children of other kinds are passed over without being listed.
    const auto end = t.empty ? t.end : element_end(x, t);
    if (end == std::string_view::npos) return core::fail("the drawing is damaged");
    if (is_anchor(l) || l == "AlternateContent") out.push_back({t.start, end});
    pos = end;
  }
  return out;
}

// One anchor element's text with its points, extent and position and its object's transform
// set to `p`.
std::string placed(std::string_view a, const ObjectPlace& p) {
  std::vector<std::pair<Span, std::string>> edits;
  // The local names of the open elements. Depth 0 is the anchor itself.
  std::vector<std::string_view> stack;
  std::string_view kind;
  int transforms = 0;  // only the object's own (a group's children keep theirs)
  Tag t;
  std::size_t pos = 0;
  auto number = [](std::int64_t v) { return std::to_string(v); };
  auto set_attrs = [&](const Tag& tag,
                       std::initializer_list<std::pair<const char*, std::int64_t>> attrs) {
    std::string s(a.substr(tag.start, tag.end - tag.start));
    for (auto& [name, v] : attrs) {
      const auto text = number(v);
      s = with_attr(s, name, &text);
    }
    edits.push_back({{tag.start, tag.end}, std::move(s)});
  };
  while (next_tag(a, pos, t)) {
    pos = t.end;
    const auto l = local_of(t.name);
    if (t.closing) {
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    const std::size_t depth = stack.size();
    const std::string_view parent = depth ? stack.back() : std::string_view();
    if (depth == 0) kind = l;
    if (l == "xfrm") ++transforms;
    // The col, colOff, row and rowOff children of from and to hold their values as text. That
    // text, up to the next '<', is replaced.
    if (depth == 2 && (parent == "from" || parent == "to") && !t.empty) {
      const bool from = parent == "from";
      std::int64_t v = -1;
      if (l == "col") v = from ? p.col : p.col2;
      if (l == "colOff") v = from ? p.col_off : p.col2_off;
      if (l == "row") v = from ? p.row : p.row2;
      if (l == "rowOff") v = from ? p.row_off : p.row2_off;
      // from applies to every anchor except absoluteAnchor, and to applies only to twoCellAnchor.
      const bool wanted = parent == "from" ? kind != "absoluteAnchor" : kind == "twoCellAnchor";
      const auto text_end = a.find('<', t.end);
      // v stays -1 for any other child, which is left untouched.
      if (v >= 0 && wanted && text_end != std::string_view::npos)
        edits.push_back({{t.end, text_end}, number(v)});
    }
    // The anchor's own ext sets the size of oneCellAnchor and absoluteAnchor objects.
    if (depth == 1 && l == "ext" && kind != "twoCellAnchor")
      set_attrs(t, {{"cx", p.cx}, {"cy", p.cy}});
    if (depth == 1 && l == "pos" && kind == "absoluteAnchor")
      set_attrs(t, {{"x", p.x}, {"y", p.y}});
    // Only the first xfrm, the object's own, is changed.
    if (parent == "xfrm" && transforms == 1 && l == "off") set_attrs(t, {{"x", p.x}, {"y", p.y}});
    if (parent == "xfrm" && transforms == 1 && l == "ext")
      set_attrs(t, {{"cx", p.cx}, {"cy", p.cy}});
    if (!t.empty) stack.push_back(l);
  }
  // Sorting by start lets the copy below run forward. The spans do not overlap, since each is one
  // tag or the text between tags.
  std::sort(edits.begin(), edits.end(),
            [](auto& m, auto& n) { return m.first.start < n.first.start; });
  std::string out;
  std::size_t copied = 0;
  for (auto& [span, text] : edits) {
    out.append(a.substr(copied, span.start - copied));
    out += text;
    copied = span.end;
  }
  out.append(a.substr(copied));
  return out;
}

}  // namespace

Result<std::string> place_object(std::string_view x, std::int32_t index, const ObjectPlace& p) {
  KAVU_TRY(auto objects, objects_of(x));
  if (index < 0 || static_cast<std::size_t>(index) >= objects.size())
    return core::fail("the drawing has no such object");
  // The end cell may not lie before the start cell or beyond the sheet, and no size or offset may
  // be negative.
  if (p.col < 0 || p.row < 0 || p.col2 < p.col || p.row2 < p.row || p.col2 >= kMaxCols ||
      p.row2 >= kMaxRows || p.cx < 0 || p.cy < 0 || p.col_off < 0 || p.row_off < 0 ||
      p.col2_off < 0 || p.row2_off < 0)
    return core::fail("an object cannot be placed there");
  const auto& o = objects[static_cast<std::size_t>(index)];
  std::string_view whole = x.substr(o.start, o.end - o.start);
  // Every anchor of an AlternateContent (its choices and fallback) moves alike.
  std::string changed;
  Tag t;
  std::size_t pos = 0, copied = 0;
  // Visits every anchor inside the object, including the object itself when it is an anchor.
  while (next_tag(whole, pos, t)) {
    pos = t.end;
    if (t.closing || !is_anchor(local_of(t.name))) continue;
    const auto end = element_end(whole, t);
    if (end == std::string_view::npos) return core::fail("the drawing is damaged");
    changed.append(whole.substr(copied, t.start - copied));
    changed += placed(whole.substr(t.start, end - t.start), p);
    // Scanning resumes after the anchor, so anchors nested in it are not edited twice.
    copied = pos = end;
  }
  changed.append(whole.substr(copied));
  return std::string(x.substr(0, o.start)) + changed + std::string(x.substr(o.end));
}

Result<std::string> remove_objects(std::string_view x, std::string_view list) {
  KAVU_TRY(auto objects, objects_of(x));
  std::vector<std::size_t> gone;
  for (std::size_t i = 0; i < list.size();) {
    auto j = list.find(' ', i);
    if (j == std::string_view::npos) j = list.size();
    if (j > i) {
      const auto k = to_int(list.substr(i, j - i), -1);
      // Any index outside the list fails the whole edit before anything is removed.
      if (k < 0 || static_cast<std::size_t>(k) >= objects.size())
        return core::fail("the drawing has no such object");
      gone.push_back(static_cast<std::size_t>(k));
    }
    i = j + 1;
  }
  // Duplicate indices collapse to one.
  std::sort(gone.begin(), gone.end());
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  std::string out(x);
  // Spans are erased from last to first, so the offsets of the spans still to be removed stay
  // valid.
  for (auto it = gone.rbegin(); it != gone.rend(); ++it)
    out.erase(objects[*it].start, objects[*it].end - objects[*it].start);
  return out;
}

}  // namespace kavu::sheet
