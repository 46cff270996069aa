// Headers and footers added to a section that had none of that kind: a new part, its
// relationship and content type, a reference in the section's properties (with w:titlePg for a
// first-page one) and, for even pages, w:evenAndOddHeaders in the settings. Each insertion is
// made into the part's text where the schema puts it; the rest of each part stays as written.
#include "word/hdrftr.hpp"

#include <algorithm>
#include <set>

#include "word/package.hpp"
#include "word/ranges.hpp"

namespace kavu::word {

using core::fail;
using core::Result;
using core::Status;

namespace {

constexpr std::string_view kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

std::string prefix_of(const std::string& qname) {
  auto colon = qname.find(':');
  return colon == std::string::npos ? "" : qname.substr(0, colon + 1);
}

// Inserts `what` into element k (of the text `xml`, indexed by `ranges`) before its first child
// whose local name is in `before`, else at its end; an empty element is opened for it.
// Elements of other namespaces (a later version's extensions) count as coming after.
void insert_child(std::string& xml, const RangeIndex& ranges, std::size_t k,
                  const std::string& what, const std::set<std::string_view>& before,
                  bool extensions_after = false) {
  const auto& e = ranges.at(k);
  for (auto c : ranges.children(k)) {
    const auto& ce = ranges.at(c);
    if (before.count(ce.local()) ||
        (extensions_after && prefix_of(ce.qname) != prefix_of(e.qname))) {
      xml.insert(ranges.at(c).start, what);
      return;
    }
  }
  if (e.content == e.end) {
    // <w:sectPr/> or <w:sectPr .../>: opened around the new child.
    std::string tag(xml.substr(e.start, e.end - e.start));
    tag.erase(tag.rfind('/'), 1);
    xml.replace(e.start, e.end - e.start, tag + what + "</" + e.qname + ">");
    return;
  }
  xml.insert(e.end - (e.qname.size() + 3), what);
}

std::string rels_path(const std::string& part) {
  auto slash = part.rfind('/');
  std::string dir = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
  return dir + "_rels/" + name + ".rels";
}

// What follows w:titlePg in CT_SectPr, and w:evenAndOddHeaders in CT_Settings.
const std::set<std::string_view> kAfterTitlePg = {
    "textDirection", "bidi", "rtlGutter", "docGrid", "printerSettings", "sectPrChange"};
const std::set<std::string_view> kAfterEvenOdd = {"bookFoldRevPrinting",
                                                  "bookFoldPrinting",
                                                  "bookFoldPrintingSheets",
                                                  "drawingGridHorizontalSpacing",
                                                  "drawingGridVerticalSpacing",
                                                  "displayHorizontalDrawingGridEvery",
                                                  "displayVerticalDrawingGridEvery",
                                                  "doNotUseMarginsForDrawingGridOrigin",
                                                  "drawingGridHorizontalOrigin",
                                                  "drawingGridVerticalOrigin",
                                                  "doNotShadeFormData",
                                                  "noPunctuationKerning",
                                                  "characterSpacingControl",
                                                  "printTwoOnOne",
                                                  "strictFirstAndLastChars",
                                                  "noLineBreaksAfter",
                                                  "noLineBreaksBefore",
                                                  "savePreviewPicture",
                                                  "doNotValidateAgainstSchema",
                                                  "saveInvalidXml",
                                                  "ignoreMixedContent",
                                                  "alwaysShowPlaceholderText",
                                                  "doNotDemarcateInvalidXml",
                                                  "saveXmlDataOnly",
                                                  "useXSLTWhenSaving",
                                                  "saveThroughXslt",
                                                  "showXMLTags",
                                                  "alwaysMergeEmptyNamespace",
                                                  "updateFields",
                                                  "hdrShapeDefaults",
                                                  "footnotePr",
                                                  "endnotePr",
                                                  "compat",
                                                  "docVars",
                                                  "rsids",
                                                  "mathPr",
                                                  "attachedSchema",
                                                  "themeFontLang",
                                                  "clrSchemeMapping",
                                                  "doNotIncludeSubdocsInStats",
                                                  "doNotAutoCompressPictures",
                                                  "forceUpgrade",
                                                  "captions",
                                                  "readModeInkLockDown",
                                                  "smartTagType",
                                                  "schemaLibrary",
                                                  "shapeDefaults",
                                                  "doNotEmbedSmartTags",
                                                  "decimalSymbol",
                                                  "listSeparator"};

}  // namespace

Status add_header_footers(const Package& pkg, const JsonValue& added,
                          std::map<std::string, std::string>& rewritten) {
  if (added.array.empty()) return {};
  auto current = [&](const std::string& name) -> Result<std::string> {
    if (auto it = rewritten.find(name); it != rewritten.end()) return it->second;
    return pkg.text(name);
  };
  const std::string main = pkg.main_part();
  KAVU_TRY(std::string doc, current(main));
  const std::string rels_name = rels_path(main);
  std::string rels;
  if (pkg.has(rels_name)) {
    KAVU_TRY(rels, current(rels_name));
  } else {
    rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"></Relationships>";
  }
  KAVU_TRY(std::string types, current("[Content_Types].xml"));
  std::string dir = main.substr(0, main.rfind('/') + 1);
  std::set<std::string> taken_ids;
  for (const auto& [id, t] : pkg.rels(main)) taken_ids.insert(id);
  bool even = false;

  for (const auto& item : added.array) {
    const std::string& kind = item["kind"].str();
    const std::string& type = item["type"].str();
    if ((kind != "hdr" && kind != "ftr") ||
        (type != "default" && type != "first" && type != "even"))
      return fail("a header or footer of an unknown kind: " + kind + " " + type);
    const std::string word = kind == "hdr" ? "header" : "footer";
    std::string name;
    for (int n = 1;; ++n) {
      name = dir + word + std::to_string(n) + ".xml";
      if (!pkg.has(name) && !rewritten.count(name)) break;
    }
    std::string id;
    for (int n = 1;; ++n) {
      id = "rIdKavu" + std::to_string(n);
      if (!taken_ids.count(id)) break;
    }
    taken_ids.insert(id);

    // The part: its blocks written into an empty container, as an edited header's would be.
    std::string shell =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:" + kind +
        " xmlns:w=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + std::string(kRelNs) +
        "\"></w:" + kind + ">";
    JsonValue body = item["body"];
    if (body.array.empty()) {
      // A header holds at least one paragraph.
      JsonValue p;
      p.type = JsonValue::Type::kObject;
      p.object["t"].type = JsonValue::Type::kString;
      p.object["t"].string = "p";
      body.type = JsonValue::Type::kArray;
      body.array.push_back(std::move(p));
    }
    KAVU_TRY(std::string part, rewrite_part(shell, body, false));
    rewritten[name] = std::move(part);

    std::string target = name.substr(dir.size());
    auto end = rels.rfind("</Relationships>");
    if (end == std::string::npos) return fail(rels_name + ": no end of its relationships");
    rels.insert(
        end, "<Relationship Id=\"" + id +
                 "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
                 word + "\" Target=\"" + target + "\"/>");
    auto tend = types.rfind("</Types>");
    if (tend == std::string::npos) return fail("[Content_Types].xml: no end of its types");
    types.insert(
        tend,
        "<Override PartName=\"/" + name +
            "\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml." +
            word + "+xml\"/>");

    // The reference, first in the section's properties (where the schema puts references).
    KAVU_TRY(RangeIndex ranges, RangeIndex::scan(doc));
    std::vector<std::size_t> sections;
    std::size_t body_k = ranges.size();
    for (std::size_t k = 0; k < ranges.size(); ++k) {
      const auto& e = ranges.at(k);
      if (e.local() == "body" && e.parent == 0) body_k = k;
      if (e.local() == "sectPr" && (e.parent < 0 || ranges.at(e.parent).local() != "sectPrChange"))
        sections.push_back(k);
    }
    auto at = static_cast<std::size_t>(std::max(0.0, item["sect"].num()));
    std::string w = "w:";
    if (at >= sections.size()) {
      // A body without section properties gets its own at its end.
      if (body_k == ranges.size()) return fail(main + " has no body");
      w = prefix_of(ranges.at(body_k).qname);
      insert_child(doc, ranges, body_k, "<" + w + "sectPr></" + w + "sectPr>", {});
      KAVU_TRY(ranges, RangeIndex::scan(doc));
      sections.clear();
      for (std::size_t k = 0; k < ranges.size(); ++k) {
        if (ranges.at(k).local() == "sectPr") sections.push_back(k);
      }
      at = sections.size() - 1;
    }
    std::size_t sect = sections[at];
    w = prefix_of(ranges.at(sect).qname);
    bool has_r = doc.find("xmlns:r=\"" + std::string(kRelNs) + "\"") != std::string::npos;
    std::string ref = "<" + w + (kind == "hdr" ? "headerReference" : "footerReference") + " " + w +
                      "type=\"" + type + "\" " +
                      (has_r ? "r:id=\"" + id + "\"/>"
                             : "xmlns:rr=\"" + std::string(kRelNs) + "\" rr:id=\"" + id + "\"/>");
    if (type == "first") {
      bool title = false;
      for (auto c : ranges.children(sect)) title = title || ranges.at(c).local() == "titlePg";
      // Inserted first, as it comes later in the section (the reference's insertion moves it).
      if (!title) insert_child(doc, ranges, sect, "<" + w + "titlePg/>", kAfterTitlePg, true);
    }
    KAVU_TRY(ranges, RangeIndex::scan(doc));
    const auto& s = ranges.at(sect);
    if (s.content == s.end) {
      insert_child(doc, ranges, sect, ref, {});
    } else {
      doc.insert(s.content, ref);
    }
    if (type == "even") even = true;
  }
  rewritten[main] = std::move(doc);
  rewritten[rels_name] = std::move(rels);
  rewritten["[Content_Types].xml"] = std::move(types);

  if (even) {
    auto settings = pkg.related("settings");
    if (settings.empty()) return fail("the document has no settings part for even-page headers");
    KAVU_TRY(std::string xml, current(settings));
    KAVU_TRY(RangeIndex ranges, RangeIndex::scan(xml));
    bool present = false;
    for (const auto& e : ranges.elements()) present = present || e.local() == "evenAndOddHeaders";
    if (!present && ranges.size() > 0) {
      insert_child(xml, ranges, 0, "<" + prefix_of(ranges.at(0).qname) + "evenAndOddHeaders/>",
                   kAfterEvenOdd, true);
      rewritten[settings] = std::move(xml);
    }
  }
  return {};
}

}  // namespace kavu::word
