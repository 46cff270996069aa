#include "word/pictures.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "core/xml.hpp"

namespace kavu::word {

using core::fail;
using core::JsonValue;
using core::Result;

namespace {

bool decode_base64(std::string_view in, core::Bytes& out) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    if (c == '=' || c == '\n' || c == '\r') continue;
    int v = value(c);
    if (v < 0) return false;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return true;
}

// What a picture's bytes are, by their signature.
std::string_view content_type(const core::Bytes& b) {
  auto starts = [&](std::initializer_list<int> sig) {
    if (b.size() < sig.size()) return false;
    return std::equal(sig.begin(), sig.end(), b.begin(),
                      [](int s, std::uint8_t v) { return s == v; });
  };
  if (starts({0x89, 'P', 'N', 'G'})) return "image/png";
  if (starts({0xFF, 0xD8, 0xFF})) return "image/jpeg";
  if (starts({'G', 'I', 'F', '8'})) return "image/gif";
  if (starts({'B', 'M'})) return "image/bmp";
  return {};
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string rels_name(const std::string& part) {
  auto slash = part.rfind('/');
  std::string dir = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  return dir + "_rels/" + part.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
}

// The body-relative target of a part ("word/media/a.png" from "word/document.xml" ->
// "media/a.png").
std::string relative(const std::string& from, const std::string& part) {
  auto slash = from.rfind('/');
  std::string dir = slash == std::string::npos ? "" : from.substr(0, slash + 1);
  return part.starts_with(dir) ? part.substr(dir.size()) : "/" + part;
}

std::string emu(double v) {
  return std::to_string(static_cast<long long>(std::llround(std::max(0.0, v))));
}

}  // namespace

Result<AddedPictures> add_pictures(const Package& pkg, const JsonValue& media,
                                   const std::map<std::string, bool>& used) {
  AddedPictures out;
  const std::string& main = pkg.main_part();
  // Pictures already in the package keep the relationship they have.
  for (const auto& [id, t] : pkg.rels(main)) {
    if (!t.external && t.type == "image" && !out.rel_of.count(t.path)) out.rel_of[t.path] = id;
  }
  std::string rels_part = rels_name(main);
  std::string rels;
  if (pkg.has(rels_part)) {
    KAVU_TRY(rels, pkg.text(rels_part));
  } else {
    rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"></Relationships>";
  }
  KAVU_TRY(std::string types, pkg.text("[Content_Types].xml"));
  std::string added_rels, added_types;
  int next = 1;
  for (const auto& [name, data] : media.object) {
    if (!used.count(name)) continue;  // inserted, then deleted again
    if (pkg.has(name) || !name.starts_with("word/media/") || name.find("..") != std::string::npos)
      return fail("a new picture's part name cannot be used: " + name);
    core::Bytes bytes;
    if (data.type != JsonValue::Type::kString || !decode_base64(data.string, bytes))
      return fail("a new picture's bytes are not base64: " + name);
    auto type = content_type(bytes);
    if (type.empty()) return fail("a new picture is not PNG, JPEG, GIF or BMP: " + name);
    std::string id;
    do id = "rIdKavuPic" + std::to_string(next++);
    while (rels.find("Id=\"" + id + "\"") != std::string::npos);
    out.rel_of[name] = id;
    added_rels += "<Relationship Id=\"" + id +
                  "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                  "image\" Target=\"" +
                  relative(main, name) + "\"/>";
    auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : lower(name.substr(dot + 1));
    bool known = lower(types).find("extension=\"" + ext + "\"") != std::string::npos ||
                 types.find("PartName=\"/" + name + "\"") != std::string::npos;
    if (ext.empty()) return fail("a new picture's part name has no extension: " + name);
    if (!known && added_types.find("Extension=\"" + ext + "\"") == std::string::npos)
      added_types +=
          "<Default Extension=\"" + ext + "\" ContentType=\"" + std::string(type) + "\"/>";
    out.parts[name] = std::move(bytes);
  }
  if (!added_rels.empty()) {
    auto end = rels.rfind("</Relationships>");
    if (end == std::string::npos) return fail(rels_part + " cannot take a new relationship");
    rels.insert(end, added_rels);
    out.rewritten[rels_part] = rels;
  }
  if (!added_types.empty()) {
    auto end = types.rfind("</Types>");
    if (end == std::string::npos) return fail("[Content_Types].xml cannot take a new type");
    types.insert(end, added_types);
    out.rewritten["[Content_Types].xml"] = types;
  }
  return out;
}

std::string picture_markup(std::string_view rel_id, double cx, double cy, int id) {
  std::string n = std::to_string(id), w = emu(cx), h = emu(cy);
  return "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" "
         "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
         "<wp:extent cx=\"" +
         w + "\" cy=\"" + h + "\"/><wp:docPr id=\"" + n + "\" name=\"그림 " + n +
         "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" noChangeAspect=\"1\"/>"
         "</wp:cNvGraphicFramePr><a:graphic "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData "
         "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
         "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr>"
         "<pic:cNvPr id=\"" +
         n + "\" name=\"그림 " + n +
         "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>"
         "<a:blip r:embed=\"" +
         std::string(rel_id) +
         "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/>"
         "<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" "
         "y=\"0\"/><a:ext cx=\"" +
         w + "\" cy=\"" + h +
         "\"/></a:xfrm><a:prstGeom prst=\"rect\">"
         "<a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline>"
         "</w:drawing>";
}

namespace {

// Each start tag of element `local` (any prefix) has the named attributes set; others stay.
std::string set_attrs(std::string_view xml, std::string_view local,
                      const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    auto lt = xml.find('<', at);
    if (lt == std::string_view::npos) break;
    auto name_end = xml.find_first_of(" \t\r\n/>", lt + 1);
    if (name_end == std::string_view::npos) break;
    auto name = xml.substr(lt + 1, name_end - lt - 1);
    auto colon = name.find(':');
    auto gt = xml.find('>', name_end);
    if (gt == std::string_view::npos) break;
    if ((colon == std::string_view::npos ? name : name.substr(colon + 1)) != local) {
      out.append(xml.substr(at, gt + 1 - at));
      at = gt + 1;
      continue;
    }
    bool empty = gt > 0 && xml[gt - 1] == '/';
    std::string attrs(xml.substr(name_end, (empty ? gt - 1 : gt) - name_end));
    for (const auto& [attr, value] : values) {
      // Drops the attribute where it stands (a space, the name, =, a quoted value).
      for (std::size_t pos = 0; (pos = attrs.find(attr + "=", pos)) != std::string::npos;) {
        if (pos == 0 || !std::isspace(static_cast<unsigned char>(attrs[pos - 1]))) {
          pos += attr.size();
          continue;
        }
        char quote = attrs[pos + attr.size() + 1];
        auto close = attrs.find(quote, pos + attr.size() + 2);
        if (close == std::string::npos) break;
        std::size_t from = pos;
        while (from > 0 && std::isspace(static_cast<unsigned char>(attrs[from - 1]))) --from;
        attrs.erase(from, close + 1 - from);
        pos = from;
      }
      if (!value.empty()) attrs += " " + attr + "=\"" + value + "\"";
    }
    out.append(xml.substr(at, lt - at));
    out += "<" + std::string(name) + attrs + (empty ? "/>" : ">");
    at = gt + 1;
  }
  out.append(xml.substr(at));
  return out;
}

std::string whole(double v) { return std::to_string(static_cast<long long>(std::llround(v))); }

}  // namespace

std::string resized_markup(std::string_view drawing, double cx, double cy) {
  std::vector<std::pair<std::string, std::string>> size{{"cx", emu(cx)}, {"cy", emu(cy)}};
  return set_attrs(set_attrs(drawing, "extent", size), "ext", size);
}

std::string page_setup(std::string_view document, const JsonValue& page) {
  auto value = [&](const char* key) -> std::string {
    if (!page.has(key)) return {};
    const auto& v = page[key];
    return v.type == JsonValue::Type::kString ? v.string : whole(v.num());
  };
  std::vector<std::pair<std::string, std::string>> size, margins;
  if (page.has("w")) {
    size = {{"w:w", value("w")}, {"w:h", value("h")}, {"w:orient", ""}};
    if (value("orient") == "landscape") size.back().second = "landscape";
  }
  for (auto [attr, key] :
       {std::pair{"w:top", "mt"}, {"w:right", "mr"}, {"w:bottom", "mb"}, {"w:left", "ml"}})
    if (page.has(key)) margins.emplace_back(attr, value(key));
  // Only the section properties' own elements: a w:pgSz or w:pgMar is found nowhere else.
  std::string xml(document);
  if (!size.empty()) xml = set_attrs(xml, "pgSz", size);
  if (!margins.empty()) xml = set_attrs(xml, "pgMar", margins);
  return xml;
}

}  // namespace kavu::word
