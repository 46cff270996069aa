#include "sheet/cell_export.hpp"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "core/zip.hpp"

namespace kavu::sheet {
namespace {

constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// The strict form of the vocabulary is written unprefixed by no program we know of, but it is
// the same vocabulary.
constexpr std::string_view kStrictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";

bool name_char(char c) {
  return !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/' || c == '=');
}

}  // namespace

core::Result<std::string> prefix_part(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  // The default namespace in scope at each open element, and whether it is SpreadsheetML.
  std::vector<bool> main_scope{false};
  std::size_t i = 0;
  while (i < s.size()) {
    auto lt = s.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, lt - i));
    i = lt;
    auto rest = s.substr(i);
    auto skip_to = [&](std::string_view end) -> bool {
      auto e = s.find(end, i);
      if (e == std::string_view::npos) return false;
      out.append(s.substr(i, e + end.size() - i));
      i = e + end.size();
      return true;
    };
    if (rest.starts_with("<!--")) {
      if (!skip_to("-->")) return core::fail("an XML comment is not closed");
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      if (!skip_to("]]>")) return core::fail("a CDATA section is not closed");
      continue;
    }
    if (rest.starts_with("<?") || rest.starts_with("<!")) {
      if (!skip_to(">")) return core::fail("a declaration is not closed");
      continue;
    }
    bool closing = rest.starts_with("</");
    auto name_start = i + (closing ? 2 : 1);
    auto j = name_start;
    while (j < s.size() && name_char(s[j])) ++j;
    auto name = s.substr(name_start, j - name_start);
    if (name.empty()) return core::fail("an element has no name");
    // The tag's end, past quoted attribute values.
    auto k = j;
    char quote = 0;
    while (k < s.size() && (quote || s[k] != '>')) {
      if (quote && s[k] == quote)
        quote = 0;
      else if (!quote && (s[k] == '"' || s[k] == '\''))
        quote = s[k];
      ++k;
    }
    if (k >= s.size()) return core::fail("a tag is not closed");
    std::string attrs(s.substr(j, k - j));
    bool empty = !closing && !attrs.empty() && attrs.back() == '/';
    bool in_main = main_scope.back();
    if (!closing) {
      // A default namespace declared here applies to this element and its content.
      for (std::string_view q : {"xmlns=\"", "xmlns='"}) {
        auto at = attrs.find(q);
        if (at == std::string::npos ||
            (at > 0 && !std::isspace(static_cast<unsigned char>(attrs[at - 1]))))
          continue;
        auto vstart = at + q.size();
        auto vend = attrs.find(q.back(), vstart);
        if (vend == std::string::npos) return core::fail("a namespace declaration is not closed");
        auto uri = std::string_view(attrs).substr(vstart, vend - vstart);
        in_main = uri == kMain || uri == kStrictMain;
        if (in_main) {
          if (attrs.find("xmlns:x=") != std::string::npos)
            return core::fail("the prefix x is already bound in this part");
          attrs.replace(at, 5, "xmlns:x");
        }
      }
    }
    bool prefix = in_main && name.find(':') == std::string_view::npos;
    out += closing ? "</" : "<";
    if (prefix) out += "x:";
    out.append(name);
    out += attrs;
    out += '>';
    i = k + 1;
    if (closing) {
      if (main_scope.size() > 1) main_scope.pop_back();
    } else if (!empty) {
      main_scope.push_back(in_main);
    }
  }
  return out;
}

core::Result<core::Bytes> prefix_spreadsheetml(core::ByteView package) {
  KAVU_TRY(auto zip, core::ZipReader::open(package));
  core::ZipWriter out;
  for (const auto& e : zip.entries()) {
    KAVU_TRY(core::Bytes data, zip.read(e));
    auto name = std::string_view(e.name);
    if (name.ends_with(".xml") && name != "[Content_Types].xml") {
      std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
      if (text.find(kMain) != std::string_view::npos ||
          text.find(kStrictMain) != std::string_view::npos) {
        auto prefixed = prefix_part(text);
        if (!prefixed) return core::fail(e.name + ": " + prefixed.message());
        out.add(e.name, *prefixed);
        continue;
      }
    }
    out.add(e.name, data, e.method != 0);
  }
  return out.finish();
}

core::Result<core::Bytes> export_cell(core::ByteView original, const std::vector<SheetEdit>& edits,
                                      const PatchOptions& options) {
  PatchOptions cell = options;
  cell.main_type = main_content_type("cell");
  cell.drop_vba = false;
  KAVU_TRY(core::Bytes patched, patch_workbook(original, edits, cell));
  return prefix_spreadsheetml(patched);
}

}  // namespace kavu::sheet
