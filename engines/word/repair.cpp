// A damaged Word archive (a cut-off download, a wrong CRC, a broken central directory) read
// entry by entry from its local headers: every part that still inflates is kept, a document
// part cut short is closed after its last whole paragraph, and missing package parts are made
// anew. What could not be kept is listed; without a readable document part nothing is made.
#include <zlib.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/xml.hpp"
#include "core/zip.hpp"
#include "word/word.hpp"

namespace kavu::word {

namespace {

// Budget for inflated output over the whole archive: each deflated entry is capped at whatever
// earlier entries left of it.
constexpr std::uint64_t kMaxTotal = 1024ull << 20;

// Reads n bytes at at as a little-endian number, the way ZIP headers store them; for example, the
// bytes 50 4B 03 04 give 0x04034b50. Callers keep at + n within d.
std::uint32_t le(core::ByteView d, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | d[at + static_cast<std::size_t>(i)];
  return v;
}

// Scans byte by byte for a 4-byte signature from from onward. It returns d.size() when there is
// none, or when from is past the end, so callers can use the result as an end offset.
std::size_t find_sig(core::ByteView d, std::size_t from, std::uint32_t sig) {
  for (std::size_t i = from; i + 4 <= d.size(); ++i)
    if (le(d, i, 4) == sig) return i;
  return d.size();
}

// Inflates as much of a raw deflate stream as there is; `used` is the input it took.
core::Bytes inflate_partial(core::ByteView in, std::uint64_t cap, bool& complete,
                            std::size_t& used) {
  z_stream zs{};
  core::Bytes out;
  complete = false;
  used = 0;
  // Negative window bits select raw deflate with no zlib header, which is the form ZIP stores; if
  // setup fails, the result is empty and incomplete.
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return out;
  zs.next_in = const_cast<Bytef*>(in.data());
  // avail_in is a uInt, so at most 1 GiB of input is offered; a longer stream ends as incomplete.
  zs.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), 1u << 30));
  std::uint8_t chunk[65536];
  for (;;) {
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    int rc = inflate(&zs, Z_NO_FLUSH);
    std::size_t got = sizeof chunk - zs.avail_out;
    out.insert(out.end(), chunk, chunk + got);
    if (rc == Z_STREAM_END) {
      complete = true;
      break;
    }
    // Stops on any error, such as a corrupt block or input ending mid-stream so that no progress
    // is possible. It also stops once the output is over the cap, or when nothing came out and no
    // input is left. What was inflated so far is kept.
    if (rc != Z_OK || out.size() > cap || (got == 0 && zs.avail_in == 0)) break;
  }
  // used lets the caller resume its header scan right after the consumed input.
  used = in.size() - zs.avail_in;
  inflateEnd(&zs);
  // The last chunk can overshoot the cap by up to 64 KiB; it is trimmed so the result never
  // exceeds cap.
  if (out.size() > cap) out.resize(cap);
  return out;
}

// XML cut off mid-way: kept up to the last whole paragraph (or table) and closed.
std::string close_cut_xml(const std::string& xml) {
  // Cut after the last closing paragraph tag, or after the opening body tag when there is none,
  // which leaves an empty body. Example: text ending "...</w:p><w:p><w:r><w:t>ha" keeps everything
  // through that last </w:p>.
  std::size_t cut = xml.rfind("</w:p>");
  if (cut == std::string::npos) cut = xml.find("<w:body");
  // No paragraph end and no body start leaves nothing usable, and the caller then fails.
  if (cut == std::string::npos) return "";
  // Steps past the '>' that ends the chosen tag, so the tag itself is kept.
  cut = xml.find('>', cut);
  if (cut == std::string::npos) return "";
  ++cut;
  std::string kept = xml.substr(0, cut);
  // The elements still open at the cut, closed innermost first.
  std::vector<std::string> open;
  std::size_t i = 0;
  // Builds a stack of open element names: a closing tag pops the top without checking its name,
  // and a self-closing tag, whose last character before its close is '/', pushes nothing.
  while ((i = kept.find('<', i)) != std::string::npos) {
    if (kept.compare(i, 4, "<!--") == 0) {
      // i lands on "-->", which holds no '<', so the next search moves past the comment.
      i = kept.find("-->", i);
      if (i == std::string::npos) break;
      continue;
    }
    auto end = core::tag_name_end(kept, i);
    auto close = core::tag_close(kept, i);
    // An unterminated tag ends the walk; whatever was stacked so far is still closed.
    if (close == std::string::npos) break;
    if (kept[i + 1] == '?' || kept[i + 1] == '!') {
      i = close;
      continue;
    }
    if (kept[i + 1] == '/') {
      if (!open.empty()) open.pop_back();
    } else if (kept[close - 1] != '/') {
      open.push_back(kept.substr(i + 1, end - i - 1));
    }
    i = close;
  }
  // Example: a cut inside a table leaves a stack of w:document, w:body, w:tbl, w:tr, w:tc. That
  // gives </w:tc></w:tr></w:tbl></w:body></w:document>, closing the table after its last whole
  // paragraph.
  for (auto it = open.rbegin(); it != open.rend(); ++it) kept += "</" + *it + ">";
  return kept;
}

}  // namespace

core::Result<Repaired> repair_docx(core::ByteView d) {
  if (d.size() > kMaxFile) return core::fail("the file is larger than the engine reads");
  // One part's bytes, and whether they were read to their end: the deflate stream's end was
  // reached, or every stored byte was present.
  struct Entry {
    core::Bytes data;
    bool complete = false;
  };
  // found keys parts by name; order keeps names in the order first seen, which is the order they
  // are written back.
  std::map<std::string, Entry> found;
  std::vector<std::string> order;
  Repaired out;
  std::uint64_t total = 0;
  // Scanning starts at the first local-header signature, so bytes before it are skipped; the
  // central directory is never consulted.
  std::size_t i = find_sig(d, 0, 0x04034b50);
  // 30 bytes is the fixed local header, and its fields are read at their standard ZIP offsets.
  while (i + 30 <= d.size()) {
    std::uint16_t flags = static_cast<std::uint16_t>(le(d, i + 6, 2));
    std::uint16_t method = static_cast<std::uint16_t>(le(d, i + 8, 2));
    std::uint32_t crc = le(d, i + 14, 4);
    std::uint32_t csize = le(d, i + 18, 4);
    std::uint32_t usize = le(d, i + 22, 4);
    std::size_t nlen = le(d, i + 26, 2), xlen = le(d, i + 28, 2);
    // Data starts after the name and the extra field; a header whose name runs past the end stops
    // the scan.
    std::size_t start = i + 30 + nlen + xlen;
    if (start > d.size()) break;
    std::string name(reinterpret_cast<const char*>(d.data() + i + 30), nlen);
    core::ByteView rest = d.subspan(start);
    Entry e;
    std::size_t used = 0;
    // Flag bit 3 puts the sizes and CRC in a descriptor after the data, so the header's sizes are
    // ignored; a zero compressed size also counts as unknown.
    bool known_size = !(flags & 8) && csize > 0;
    // Deflate input is limited to the stated size when it is known, and otherwise runs to the end
    // of the file, since the stream marks its own end.
    if (method == 8) {
      e.data =
          inflate_partial(known_size ? rest.first(std::min<std::size_t>(csize, rest.size())) : rest,
                          kMaxTotal - total, e.complete, used);
    } else if (method == 0) {
      // Stored data uses the stated size when known. Otherwise it runs to the nearer of the next
      // local header or data descriptor signature, or to the end of the file.
      std::size_t n = known_size ? csize : find_sig(d, start, 0x04034b50) - start;
      if (!known_size) {
        // Without a size, the data runs to the next entry (less a data descriptor).
        std::size_t next_desc = find_sig(d, start, 0x08074b50);
        n = std::min(n, next_desc - start);
      }
      used = std::min(n, rest.size());
      e.data.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(used));
      // Complete only when every expected byte is present and, for a known size, both stated sizes
      // agree. Example: csize 100 with only 60 bytes left gives used 60 and complete false.
      e.complete = used == n && (!known_size || usize == csize);
    } else {
      // Other methods are listed as lost; with used still 0, the scan resumes one byte further on.
      out.lost.push_back(name + " (compression not supported)");
    }
    // The CRC is checked only for complete entries whose header carries one; a mismatch is noted,
    // and the data is kept.
    if (e.complete && crc != 0 && core::crc32(e.data) != crc && !(flags & 8))
      out.notes.push_back(name + ": CRC mismatch, contents kept");
    // Every entry read counts against kMaxTotal, including entries that are dropped later.
    total += e.data.size();
    bool safe = core::zip_name_safe(name) && name.size() < 1024;
    // A name is taken the first time it is seen. A later copy replaces it only when the first was
    // incomplete and the new one is complete, so a duplicate never downgrades a part.
    if (safe && (method == 0 || method == 8) &&
        (!found.count(name) || (!found[name].complete && e.complete))) {
      if (!found.count(name)) order.push_back(name);
      found[name] = std::move(e);
    }
    // Advancing at least one byte keeps the scan from finding the same header again; after a
    // broken deflate stream, the search resumes inside that stream's data.
    std::size_t next = start + std::max<std::size_t>(used, 1);
    i = find_sig(d, std::min(next, d.size()), 0x04034b50);
  }
  if (found.empty()) return core::fail("no readable entry in the archive");

  // The main part: the package relationships' target, else the usual name.
  std::string main = "word/document.xml";
  // The main part's name is taken only from a complete relationships part.
  if (auto it = found.find("_rels/.rels"); it != found.end() && it->second.complete) {
    std::string rels(it->second.data.begin(), it->second.data.end());
    // The officeDocument relationship is found by the end of its Type value; Target is then
    // searched for from the '<' that opens that element.
    auto at = rels.find("/officeDocument\"");
    if (at != std::string::npos) {
      auto t = rels.find("Target=\"", rels.rfind('<', at));
      if (t != std::string::npos) {
        auto e = rels.find('"', t + 8);
        std::string target = rels.substr(t + 8, e - t - 8);
        // A leading '/' is dropped so the target matches entry names; a target with no entry
        // leaves the default name in place.
        if (!target.empty() && target[0] == '/') target.erase(0, 1);
        if (found.count(target)) main = target;
      }
    }
  }
  auto doc = found.find(main);
  // A missing or empty main part ends the repair, since no other part can stand in for it.
  if (doc == found.end() || doc->second.data.empty())
    return core::fail("the document's text (" + main + ") is missing from the archive");
  // A cut-off main part is closed and must then parse. Marking it complete makes the copy loop
  // write it rather than list it as lost.
  if (!doc->second.complete) {
    std::string xml(doc->second.data.begin(), doc->second.data.end());
    std::string fixed = close_cut_xml(xml);
    if (fixed.empty() || !core::parse_xml(fixed, kMaxElements))
      return core::fail("the document's text (" + main + ") is cut off before its body");
    out.notes.push_back(main + ": cut off, kept up to its last whole paragraph");
    doc->second.data.assign(fixed.begin(), fixed.end());
    doc->second.complete = true;
  } else if (auto parsed = core::parse_xml(core::xml_text(doc->second.data), kMaxElements);
             !parsed) {
    return core::fail("the document's text (" + main + ") is unreadable: " + parsed.message());
  }

  core::ZipWriter zip;
  // kept holds the names already written, so the copy loop skips parts made anew here.
  std::set<std::string> kept;
  auto add = [&](const std::string& name, const core::Bytes& data) {
    zip.add(name, data, true);
    kept.insert(name);
  };
  // Made anew when missing or incomplete. It gets defaults for relationships, XML and common image
  // extensions, an override for main, and overrides for the listed word/ parts only when those
  // were read whole.
  if (!found.count("[Content_Types].xml") || !found["[Content_Types].xml"].complete) {
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
        "Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/><Default Extension=\"jpeg\" "
        "ContentType=\"image/jpeg\"/><Default Extension=\"jpg\" "
        "ContentType=\"image/jpeg\"/><Default Extension=\"gif\" ContentType=\"image/gif\"/>"
        "<Override PartName=\"/" +
        main +
        "\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
    for (const char* p : {"styles", "numbering", "settings", "footnotes", "endnotes"}) {
      std::string part = "word/" + std::string(p) + ".xml";
      if (found.count(part) && found[part].complete)
        types +=
            "<Override PartName=\"/" + part +
            "\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml." + p +
            "+xml\"/>";
    }
    types += "</Types>";
    add("[Content_Types].xml", core::Bytes(types.begin(), types.end()));
    out.notes.push_back("[Content_Types].xml made anew");
  }
  // Made anew with a single relationship, rId1, pointing at main.
  if (!found.count("_rels/.rels") || !found["_rels/.rels"].complete) {
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"" +
        main + "\"/></Relationships>";
    add("_rels/.rels", core::Bytes(rels.begin(), rels.end()));
    out.notes.push_back("_rels/.rels made anew");
  }
  for (const auto& name : order) {
    // A part made anew replaces its damaged copy, which is then neither written nor listed as
    // lost.
    if (kept.count(name)) continue;
    const auto& e = found[name];
    if (!e.complete) {
      out.lost.push_back(name);
      continue;
    }
    // An XML part that no longer reads would stop the document from opening.
    bool xml = name.ends_with(".xml") || name.ends_with(".rels");
    // Main is exempt, since it was parsed above.
    if (xml && name != main && !core::parse_xml(core::xml_text(e.data), kMaxElements)) {
      out.lost.push_back(name);
      continue;
    }
    add(name, e.data);
  }
  out.docx = zip.finish();
  // The result is opened the way the editor opens it; a package that still fails is refused rather
  // than returned.
  auto check = open_docx(out.docx);
  if (!check) return core::fail("the repaired document does not open: " + check.message());
  return out;
}

}  // namespace kavu::word
