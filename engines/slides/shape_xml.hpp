// What the editor's formatting and inserting edits write into a slide: run and paragraph
// properties, a shape's fill and outline, paragraphs rebuilt from edited runs, and the XML of
// shapes made in the editor (text boxes, preset shapes, lines, pictures, tables).
#pragma once
#include <string>
#include <vector>

#include "slides/json.hpp"
#include "slides/package.hpp"

namespace kavu::slides {

// A paragraph as the editor sends it: runs of text (line breaks as runs of their own) with the
// formatting set on them, and the paragraph's own formatting. Plain text "a\vb" is one
// paragraph with a line break.
struct RichRun {
  std::string text;
  bool br = false;
  const JsonValue* set = nullptr;
  std::string field;  // a field's type (slidenum, datetime…): written as a:fld showing `text`
};
struct RichPara {
  std::vector<RichRun> runs;
  const JsonValue* set = nullptr;
  std::string text() const;
  bool plain() const;  // nothing but text: an unchanged text keeps its paragraph as it was
};
std::vector<RichPara> rich_paras(const JsonValue* list);

// Rewrites a text body's paragraphs. An unchanged plain paragraph stays byte for byte; an edited
// one keeps its paragraph properties, and each run takes the properties of the original run at
// the same place before the editor's own are applied.
void set_paragraphs(XmlNode& body, const std::vector<RichPara>& paras, const std::string& a);

// {b, i, u (bool), sz (points), color ("#rrggbb"), font (typeface)} onto an a:rPr.
void apply_run_props(XmlNode& rpr, const JsonValue& set, const std::string& a);
// {algn ("l", "ctr", "r", "just"), bullet ("none", "char", "num")} onto an a:pPr.
void apply_para_props(XmlNode& ppr, const JsonValue& set, const std::string& a);
// The shape's fill and its outline's colour: "#rrggbb" or "none".
void set_shape_fill(XmlNode& shape, std::string_view colour, const std::string& a,
                    const std::string& p);
void set_shape_line(XmlNode& shape, std::string_view colour, const std::string& a,
                    const std::string& p);

// The XML of a shape described by the editor ({kind: "sp" | "cxn" | "pic" | "table", prst,
// txBox, xfrm, fill, line, arrow, paras, cols, rows, cells}); `rid` names a picture's part.
// Written with the prefixes p, a and r; `rename_prefixes` fits it to the slide's own.
Result<XmlNode> new_shape(const JsonValue& d, long long id, const std::string& rid);
void rename_prefixes(XmlNode& n, const XmlNode& root);
// One element written with the prefixes p, a and r, parsed and fitted to `root`'s prefixes.
Result<XmlNode> drawing_fragment(std::string_view xml, const XmlNode& root);
// A fill for "#rrggbb" or "none" ("" for anything else).
std::string fill_markup(std::string_view colour);

Result<Bytes> base64_decode(std::string_view text);

}  // namespace kavu::slides
