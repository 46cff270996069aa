/*
 * Converts a binary PowerPoint presentation, given as its Current User, document and pictures
 * streams, into a Presentation of masters, slides, shapes and text, and records each thing it
 * leaves out or approximates in the outcome's dropped list. Reader::run checks the Current User
 * atom, follows the chain of user edits to map persist ids to stream offsets, and reads the
 * document container found through that map. The document is walked twice: first for slide size,
 * fonts, pictures, headers and footers and hyperlinks, which later steps look up, then for the
 * slide lists. Masters are read before slides, so each slide can inherit its master's colour
 * scheme. Drawings become shapes through read_drawing, read_group and read_shape, and each text's
 * records are gathered as a RawText and split into paragraphs and runs by build_text.
 */
#include "legacy/ppt/ppt_reader.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "legacy/doc/le_bytes.h"

namespace kavu::legacy::ppt {

namespace {

namespace oa = officeart;

// Record types of [MS-PPT] 2.13.24 RecordType.
enum : uint16_t {
  kDocument = 0x03E8,
  kDocumentAtom = 0x03E9,
  kSlide = 0x03EE,
  kSlideAtom = 0x03EF,
  kNotes = 0x03F0,
  kSlidePersistAtom = 0x03F3,
  kEnvironment = 0x03F2,
  kMainMaster = 0x03F8,
  kDrawingGroup = 0x040B,
  kDrawing = 0x040C,
  kSchemeAtom = 0x07F0,
  kFontCollection = 0x07D5,
  kPlaceholderAtom = 0x0BC3,
  kOutlineTextRef = 0x0F9E,
  kTextHeader = 0x0F9F,
  kTextChars = 0x0FA0,
  kStyleTextProp = 0x0FA1,
  kTextMasterStyle = 0x0FA3,
  kTextBytes = 0x0FA8,
  kCString = 0x0FBA,
  kFontEntity = 0x0FB7,
  kSlideNumberMC = 0x0FD8,
  kHeadersFooters = 0x0FD9,
  kHeadersFootersAtom = 0x0FDA,
  kSlideListWithText = 0x0FF0,
  kUserEditAtom = 0x0FF5,
  kCurrentUserAtom = 0x0FF6,
  kDateTimeMC = 0x0FF7,
  kGenericDateMC = 0x0FF8,
  kHeaderMC = 0x0FF9,
  kFooterMC = 0x0FFA,
  kPersistDirectory = 0x1772,
  kRtfDateTimeMC = 0x1015,
  kInteractiveInfo = 0x0FF2,
  kInteractiveInfoAtom = 0x0FF3,
  kTxInteractiveInfoAtom = 0x0FDF,
  kExObjList = 0x0409,
  kExHyperlink = 0x0FD7,
  kExHyperlinkAtom = 0x0FD3,
  kComment10 = 0x2EE0,
  kProgTags = 0x1388,
  kProgBinaryTag = 0x138A,
  kBinaryTagData = 0x138B,
};

// Compared with the 32-bit value at offset 12 of the Current User atom; run refuses the file for
// any other value.
constexpr uint32_t kUnencryptedToken = 0xE391C05F;
// Fill properties of shaded fills ([MS-ODRAW] 2.3.7).
constexpr uint16_t kPropFillBackColor = 0x0183, kPropFillAngle = 0x018B, kPropFillFocus = 0x018C,
                   kPropFillToLeft = 0x018D, kPropFillToTop = 0x018E, kPropFillToRight = 0x018F,
                   kPropFillToBottom = 0x0190, kPropFillShadeColors = 0x0197;
// read_shape takes the lowest bit of this shape property as the group's table flag.
constexpr uint16_t kPropTableProperties = 0x039F;
// Groups nested deeper than this are not read by read_group, which bounds its recursion.
constexpr int kMaxDepth = 12;

// Multiplies by 1587.5 without floating point: 576 units give 914400, one inch in EMU, and 1 unit
// gives 1587 because the division truncates.
int64_t emu(int64_t master_units) { return master_units * 3175 / 2; }  // 576 per inch

// Reads a 4-byte colour of red, green and blue bytes plus an index byte. Index 0xFE takes the
// bytes as they are, so 12 34 56 FE gives 0x123456; an index below 8 picks that entry of the
// 8-entry scheme; any other index gives no colour.
std::optional<uint32_t> rgb_of_index(LeBytes b, size_t at, const uint32_t* scheme) {
  uint8_t r = b.u8(at), g = b.u8(at + 1), bl = b.u8(at + 2), index = b.u8(at + 3);
  if (index == 0xFE) return (uint32_t(r) << 16) | (uint32_t(g) << 8) | bl;
  if (index < 8) return scheme[index];
  return std::nullopt;
}

// The low three bytes hold red, green and blue, the top byte flags. With flag 0x08 the low byte
// indexes the scheme and must be below 8; otherwise the bytes are reordered, so 0x00563412 gives
// 0x123456.
std::optional<uint32_t> rgb_of_colorref(uint32_t v, const uint32_t* scheme) {
  uint8_t flags = uint8_t(v >> 24);
  if (flags & 0x08)
    return (v & 0xFF) < 8 ? std::optional<uint32_t>(scheme[v & 0xFF]) : std::nullopt;
  if (flags & 0x10) return std::nullopt;  // system colours depend on the viewer
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// Several type numbers share a name (1, 75 and 202 give rect, 20 and 32 give line); nullptr makes
// read_shape report the shape as drawn as a rectangle.
const char* preset_of(uint16_t spt) {
  switch (spt) {
    case 1:
      return "rect";
    case 2:
      return "roundRect";
    case 3:
      return "ellipse";
    case 4:
      return "diamond";
    case 5:
      return "triangle";
    case 6:
      return "rtTriangle";
    case 7:
      return "parallelogram";
    case 8:
      return "trapezoid";
    case 9:
      return "hexagon";
    case 10:
      return "octagon";
    case 11:
      return "plus";
    case 12:
      return "star5";
    case 13:
      return "rightArrow";
    case 15:
      return "homePlate";
    case 16:
      return "cube";
    case 20:
      return "line";
    case 21:
      return "plaque";
    case 22:
      return "can";
    case 23:
      return "donut";
    case 32:
      return "line";
    case 55:
      return "chevron";
    case 56:
      return "pentagon";
    case 66:
      return "leftArrow";
    case 67:
      return "downArrow";
    case 68:
      return "upArrow";
    case 69:
      return "leftRightArrow";
    case 70:
      return "upDownArrow";
    case 73:
      return "lightningBolt";
    case 74:
      return "heart";
    case 75:
      return "rect";
    case 92:
      return "star24";
    case 96:
      return "smileyFace";
    case 183:
      return "sun";
    case 184:
      return "moon";
    case 187:
      return "star4";
    case 202:
      return "rect";
    default:
      return nullptr;
  }
}

// Ids outside the listed ones give nullptr, and read_shape then sets no placeholder on the shape.
const char* placeholder_type(uint8_t id) {
  switch (id) {
    case 1:
    case 13:
    case 17:
      return "title";
    case 2:
    case 14:
    case 18:
      return "body";
    case 3:
    case 15:
      return "ctrTitle";
    case 4:
    case 16:
      return "subTitle";
    case 5:
    case 11:
      return "sldImg";
    case 6:
    case 12:
      return "body";
    case 7:
      return "dt";
    case 8:
      return "sldNum";
    case 9:
      return "ftr";
    case 10:
      return "hdr";
    case 19:
    case 25:
      return "obj";
    case 20:
      return "chart";
    case 21:
      return "tbl";
    case 22:
      return "clipArt";
    case 23:
      return "dgm";
    case 24:
      return "media";
    case 26:
      return "pic";
    default:
      return nullptr;
  }
}

// TextPFException ([MS-PPT] 2.9.18); answers the offset after it, 0 when it does not fit.
size_t read_pf(LeBytes b, size_t at, ParaProps& p, const uint32_t* scheme,
               const std::vector<std::u16string>& fonts) {
  // The mask says which fields follow; each present field advances at, even when its value is not
  // kept, so the fields after it stay aligned.
  uint32_t m = b.u32(at);
  at += 4;
  // Any of the low four mask bits means one 16-bit flags word follows; only its bit 0 is used, and
  // only when mask bit 0x01 is set.
  if (m & 0x0F) {
    uint16_t flags = b.u16(at);
    at += 2;
    if (m & 0x01) p.bullet = (flags & 1) != 0;
  }
  if (m & 0x80) p.bullet_char = char16_t(b.u16(at)), at += 2;
  if (m & 0x10) {
    uint16_t f = b.u16(at);
    // A font index past the end of the font list leaves the bullet font unset, but its two bytes
    // are still consumed.
    if (f < fonts.size()) p.bullet_font = fonts[f];
    at += 2;
  }
  if (m & 0x40) p.bullet_size = b.i16(at), at += 2;
  if (m & 0x20) p.bullet_color = rgb_of_index(b, at, scheme), at += 4;
  if (m & 0x800) p.align = b.u16(at), at += 2;
  if (m & 0x1000) p.line_spacing = b.i16(at), at += 2;
  if (m & 0x2000) p.space_before = b.i16(at), at += 2;
  if (m & 0x4000) p.space_after = b.i16(at), at += 2;
  if (m & 0x100) p.left_margin = b.u16(at), at += 2;
  if (m & 0x400) p.indent = b.u16(at), at += 2;
  if (m & 0x8000) at += 2;
  if (m & 0x100000) {
    // A counted array: a 16-bit count, then 4 bytes per entry, so a count of 3 skips 14 bytes.
    size_t n = b.u16(at);
    at += 2 + n * 4;
  }
  if (m & 0x10000) at += 2;
  // Any of the three bits in 0xE0000 shares one 16-bit field.
  if (m & 0xE0000) at += 2;
  if (m & 0x200000) at += 2;
  if (m & 0x800000) at += 2;  // bulletBlipRef: picture bullets are not carried over
  if (m & 0x1000000) {        // TextAutoNumberScheme ([MS-PPT] 2.9.30)
    p.auto_number = b.u16(at);
    p.auto_number_start = b.i16(at + 2);
    at += 4;
  }
  // Returns 0 when b.ok() reports a failed read or at has passed the body's end; callers stop
  // reading at 0.
  return b.ok() && at <= b.size() ? at : 0;
}

// TextCFException ([MS-PPT] 2.9.4).
size_t read_cf(LeBytes b, size_t at, RunProps& r, const uint32_t* scheme,
               const std::vector<std::u16string>& fonts) {
  // Read the same way as read_pf: the mask drives a fixed sequence of optional fields.
  uint32_t m = b.u32(at);
  at += 4;
  // Any bit in the low 16 means one 16-bit style word follows; mask bits 0x1, 0x2 and 0x4 choose
  // which of bold, italic and underline are taken from its bits 1, 2 and 4.
  if (m & 0xFFFF) {
    uint16_t style = b.u16(at);
    at += 2;
    if (m & 0x1) r.bold = (style & 1) != 0;
    if (m & 0x2) r.italic = (style & 2) != 0;
    if (m & 0x4) r.underline = (style & 4) != 0;
  }
  if (m & 0x10000) {
    uint16_t f = b.u16(at);
    if (f < fonts.size()) r.font = fonts[f];
    at += 2;
  }
  // Skipped fields that sit before the size in the record; they must be passed in this order for
  // the offsets to line up.
  if (m & 0x200000) at += 2;
  if (m & 0x400000) at += 2;
  if (m & 0x800000) at += 2;
  if (m & 0x20000) r.size = b.u16(at), at += 2;
  if (m & 0x40000) r.color = rgb_of_index(b, at, scheme), at += 4;
  if (m & 0x80000) r.position = b.i16(at), at += 2;
  if (m & 0x100000) at += 4;
  if (m & 0x1000000) at += 2;
  if (m & 0x2000000) at += 2;
  if (m & 0x4000000) at += 4;
  return b.ok() && at <= b.size() ? at : 0;
}

// The records that make one text: header, characters, styles and metacharacters.
struct RawText {
  // The first 32-bit value of the TextHeader; build_text copies it into TextBody::text_type, and
  // read_slide takes type 2 as notes text.
  int type = 4;
  std::u16string chars;
  // A view into a record body, not a copy, so it stays valid only as long as the document stream's
  // bytes do.
  std::span<const uint8_t> style;
  struct Meta {
    FieldKind kind;
    int format;
  };
  // Character offset of each field with its kind and format; a format of -1 makes build_text use
  // the presentation's date format.
  std::vector<std::pair<uint32_t, Meta>> fields;
  // Text hyperlinks: an InteractiveInfo names the link, the TxInteractiveInfoAtom after it the
  // characters ([MS-PPT] 2.5.13, 2.5.19). The link is 0 for any action other than a hyperlink.
  struct Link {
    uint32_t begin, end, id;
  };
  std::vector<Link> links;
  // Set by an InteractiveInfo record and taken by the next TxInteractiveInfoAtom.
  uint32_t pending_link = 0;
};

// read_presentation builds one Reader and calls run once; results go into the Presentation passed
// in, and run returns the error and dropped list.
class Reader {
 public:
  Reader(const Streams& s, const oa::Inflate& inflate, Presentation& p)
      : s_(s), inflate_(inflate), p_(p) {}

  ReadOutcome run() {
    LeBytes cu(s_.current_user);
    // The atom needs at least 20 bytes with the CurrentUserAtom type at offset 2; offset 12 holds
    // the token and 16 the offset of the newest user edit.
    if (cu.size() < 20 || cu.u16(2) != kCurrentUserAtom)
      return fail("The Current User stream is missing or damaged.");
    if (cu.u32(12) != kUnencryptedToken)
      return fail("Encrypted PowerPoint presentations cannot be converted.");
    if (!read_persist(cu.u32(16))) return fail("The presentation's persist directory is damaged.");
    // doc_ref_ was set by read_persist from the newest edit.
    auto doc = record_at_persist(doc_ref_);
    if (!doc || doc->type != kDocument)
      return fail("The presentation's document container is missing.");
    read_document(*doc);
    return out_;
  }

 private:
  // One SlidePersistAtom of a slide list: the persist id of its container, the slide id from
  // offset 12, and the texts that follow it in the list.
  struct Entry {
    uint32_t persist = 0, slide_id = 0;
    std::vector<RawText> texts;
  };

  ReadOutcome fail(std::string msg) {
    out_.error = std::move(msg);
    return out_;
  }

  // approximated is passed true where something still stands in for the dropped content, such as a
  // rectangle for an unknown outline.
  void drop(std::string code, std::string where, std::string what, bool approximated = false) {
    out_.dropped.push_back({std::move(code), std::move(where), std::move(what), approximated});
  }

  // Newest edit first: an id's first offset seen is its current one ([MS-PPT] 2.1.2).
  bool read_persist(uint32_t edit) {
    // seen stops a chain of edits that loops back on itself, and the 4096 cap bounds its length.
    std::set<uint32_t> seen;
    bool any = false;
    while (seen.insert(edit).second && seen.size() < 4096) {
      auto r = oa::read_record(s_.document, edit);
      if (!r || r->type != kUserEditAtom || r->body.size() < 20) break;
      LeBytes u(r->body);
      // Only the newest edit's document reference is used.
      if (!any) doc_ref_ = u.u32(16);
      any = true;
      // Offset 12 of the user edit holds the persist directory's offset.
      auto dir = oa::read_record(s_.document, u.u32(12));
      if (dir && dir->type == kPersistDirectory) {
        LeBytes d(dir->body);
        size_t at = 0;
        while (d.has(at, 4)) {
          uint32_t head = d.u32(at);
          // Each entry head packs a start id in its low 20 bits and a count in its top 12;
          // 0x00300005 gives ids 5, 6 and 7, one 32-bit offset each.
          uint32_t id = head & 0xFFFFF, n = head >> 20;
          at += 4;
          // emplace keeps an existing key, which is how the offset from a newer edit, read first,
          // wins.
          for (uint32_t k = 0; k < n && d.has(at, 4); ++k, at += 4)
            persist_.emplace(id + k, d.u32(at));
        }
      }
      // Offset 8 links to the previous edit; 0 ends the chain.
      uint32_t last = u.u32(8);
      if (last == 0) break;
      edit = last;
    }
    // False only when not even the first edit was a valid UserEditAtom; a damaged or missing
    // directory still counts as success.
    return any;
  }

  std::optional<oa::Record> record_at_persist(uint32_t id) {
    auto it = persist_.find(id);
    if (it == persist_.end()) return std::nullopt;
    return oa::read_record(s_.document, it->second);
  }

  void read_document(const oa::Record& doc) {
    // Slide lists by instance: 0 holds slides, 1 masters and 2 notes.
    std::vector<Entry> lists[3];
    oa::for_each_record(doc.body, [&](const oa::Record& r) {
      LeBytes b(r.body);
      switch (r.type) {
        case kDocumentAtom:
          // Slide size sits at 0 and 4, notes size at 8 and 12, in master units. A zero keeps the
          // existing size, and other values are clamped to 1 to 56 inches, so 5760 becomes 9144000
          // EMU.
          if (b.u32(0) && b.u32(4)) {
            p_.slide_cx = emu(std::clamp<int64_t>(b.i32(0), 576, 576 * 56));
            p_.slide_cy = emu(std::clamp<int64_t>(b.i32(4), 576, 576 * 56));
          }
          if (b.u32(8) && b.u32(12)) {
            p_.notes_cx = emu(std::clamp<int64_t>(b.i32(8), 576, 576 * 56));
            p_.notes_cy = emu(std::clamp<int64_t>(b.i32(12), 576, 576 * 56));
          }
          break;
        case kEnvironment:
          if (auto fc = oa::find_record(r.body, kFontCollection, 1))
            oa::for_each_record(fc->body, [&](const oa::Record& f) {
              if (f.type != kFontEntity) return;
              LeBytes fb(f.body);
              std::u16string name;
              // A name is up to 32 UTF-16 units ending at the first zero; its position in p_.fonts
              // is the index that read_pf and read_cf look up.
              for (size_t k = 0; k < 32 && fb.has(k * 2, 2); ++k) {
                char16_t c = char16_t(fb.u16(k * 2));
                if (c == 0) break;
                name.push_back(c);
              }
              // Pushed even when empty, so the later fonts keep their indexes.
              p_.fonts.push_back(name);
            });
          break;
        case kDrawingGroup:
          read_blip_store(r);
          break;
        case kHeadersFooters:
          if (r.instance == 3) read_headers_footers(r);
          break;
        case kExObjList:
          read_hyperlinks(r);
          break;
        default:
          break;
      }
    });
    // A second pass, so fonts, pictures and hyperlinks are all known before any shape or text
    // needs them, whatever order the records come in.
    oa::for_each_record(doc.body, [&](const oa::Record& r) {
      // Other instances are ignored, and a later list of the same instance replaces an earlier
      // one.
      if (r.type == kSlideListWithText && r.instance <= 2) lists[r.instance] = read_slide_list(r);
    });
    for (const Entry& e : lists[1]) read_master(e);
    // A default master is added so that master index 0, which read_slide falls back to, is always
    // valid.
    if (p_.masters.empty()) p_.masters.emplace_back();
    std::map<uint32_t, uint32_t> notes_by_id;
    // Notes are keyed by the slide id in their persist atom, the id that slides name in their
    // SlideAtom.
    for (const Entry& e : lists[2]) notes_by_id[e.slide_id] = e.persist;
    // Slides are numbered from 1 in list order for the messages.
    for (size_t i = 0; i < lists[0].size(); ++i) read_slide(lists[0][i], i + 1, notes_by_id);
  }

  std::vector<Entry> read_slide_list(const oa::Record& list) {
    std::vector<Entry> entries;
    oa::for_each_record(list.body, [&](const oa::Record& r) {
      LeBytes b(r.body);
      // Records before the first persist atom are ignored; after it, every other record is taken
      // as part of that slide's texts.
      if (r.type == kSlidePersistAtom)
        entries.push_back({b.u32(0), b.u32(12), {}});
      else if (!entries.empty())
        add_to_texts(entries.back().texts, r);
    });
    return entries;
  }

  // Texts come as a run of records: a header starts a text, what follows belongs to it.
  static void add_to_texts(std::vector<RawText>& texts, const oa::Record& r) {
    // A text record with no header before it is ignored.
    if (r.type == kTextHeader)
      texts.push_back({int(LeBytes(r.body).u32(0)), {}, {}, {}});
    else if (!texts.empty())
      add_text_record(texts.back(), r);
  }

  static void add_text_record(RawText& t, const oa::Record& r) {
    LeBytes b(r.body);
    switch (r.type) {
      // A later characters or bytes record replaces the earlier characters; an odd trailing byte
      // is ignored.
      case kTextChars:
        t.chars.clear();
        for (size_t k = 0; k + 1 < r.body.size(); k += 2) t.chars.push_back(char16_t(b.u16(k)));
        break;
      case kTextBytes:
        t.chars.clear();
        // Each byte becomes one UTF-16 unit with the same value.
        for (uint8_t c : r.body) t.chars.push_back(char16_t(c));
        break;
      case kStyleTextProp:
        // Kept as a view for build_text, which needs the character count to split it.
        t.style = r.body;
        break;
      case kSlideNumberMC:
        // Each field records the character offset it replaces.
        t.fields.push_back({b.u32(0), {FieldKind::kSlideNumber, 0}});
        break;
      case kDateTimeMC:
        // Offset 4 holds this field's own date format.
        t.fields.push_back({b.u32(0), {FieldKind::kDate, b.u8(4)}});
        break;
      case kGenericDateMC:
      case kRtfDateTimeMC:
        // -1 makes build_text fall back to the presentation's date format.
        t.fields.push_back({b.u32(0), {FieldKind::kDate, -1}});
        break;
      case kHeaderMC:
        t.fields.push_back({b.u32(0), {FieldKind::kHeader, 0}});
        break;
      case kFooterMC:
        t.fields.push_back({b.u32(0), {FieldKind::kFooter, 0}});
        break;
      case kInteractiveInfo:
        // Reset first, so an InteractiveInfo that is not a hyperlink does not inherit the previous
        // link's id.
        t.pending_link = 0;
        if (auto atom = oa::find_record(r.body, kInteractiveInfoAtom, 1)) {
          LeBytes ab(atom->body);
          // The atom needs 16 bytes; offset 4 is the ExHyperlink id later looked up in
          // hyperlinks_.
          if (ab.has(0, 16) && ab.u8(8) == 4) t.pending_link = ab.u32(4);  // II_HyperlinkAction
        }
        break;
      case kTxInteractiveInfoAtom:
        // Begin and end character offsets; the id is whatever the last InteractiveInfo set, 0 if
        // none came before.
        if (b.has(0, 8)) t.links.push_back({b.u32(0), b.u32(4), t.pending_link});
        break;
      default:
        break;
    }
  }

  // Each ExHyperlinkContainer: its id and its target, the CString of instance 1 ([MS-PPT]
  // 2.10.13); jumps inside the presentation have no target and are not kept.
  void read_hyperlinks(const oa::Record& list) {
    oa::for_each_record(list.body, [&](const oa::Record& link) {
      if (link.type != kExHyperlink) return;
      uint32_t id = 0;
      std::u16string target;
      oa::for_each_record(link.body, [&](const oa::Record& c) {
        LeBytes b(c.body);
        // An odd trailing byte of the target is ignored.
        if (c.type == kExHyperlinkAtom && b.has(0, 4)) id = b.u32(0);
        if (c.type == kCString && c.instance == 1)
          for (size_t k = 0; k + 1 < c.body.size(); k += 2) target.push_back(char16_t(b.u16(k)));
      });
      // A link with id 0 or no target is not kept, and a repeated id overwrites the earlier
      // target.
      if (id && !target.empty()) hyperlinks_[id] = std::move(target);
    });
  }

  void read_headers_footers(const oa::Record& r) {
    oa::for_each_record(r.body, [&](const oa::Record& c) {
      LeBytes b(c.body);
      if (c.type == kHeadersFootersAtom) {
        // The flags word's other bits are not read.
        p_.date_format = b.i16(0);
        uint16_t flags = b.u16(2);
        p_.date_on = flags & 0x1;
        p_.slide_number_on = flags & 0x8;
        p_.footer_on = flags & 0x20;
      } else if (c.type == kCString) {
        // Strings with instances other than 0 to 2 are read and then discarded.
        std::u16string s;
        for (size_t k = 0; k + 1 < c.body.size(); k += 2) s.push_back(char16_t(b.u16(k)));
        if (c.instance == 0)
          p_.user_date = s;
        else if (c.instance == 1)
          p_.header = s;
        else if (c.instance == 2)
          p_.footer = s;
      }
    });
  }

  void read_blip_store(const oa::Record& group) {
    // Follows the nested records 0xF000 and then 0xF001 down to the list of picture entries.
    auto dgg = oa::find_record(group.body, 0xF000, 1);
    if (!dgg) return;
    auto store = oa::find_record(dgg->body, 0xF001, 1);
    if (!store) return;
    // One slot per entry, empty when the entry is not of type 0xF007 or its picture cannot be
    // decoded; slots keep their order, so read_shape's 1-based picture index is the slot index
    // plus one.
    oa::for_each_record(store->body, [&](const oa::Record& fbse) {
      std::optional<oa::Picture> pic;
      if (fbse.type == 0xF007)
        if (auto blip = oa::blip_of_fbse(fbse, s_.pictures))
          pic = oa::picture_from_blip(*blip, inflate_);
      p_.pictures.push_back(std::move(pic));
    });
  }

  void read_master_styles(const oa::Record& r, Master& m) {
    // Only instances 0, 1 and 4 have a target style; any other instance is skipped.
    MasterStyle* style = r.instance == 0   ? &m.title
                         : r.instance == 1 ? &m.body
                         : r.instance == 4 ? &m.other
                                           : nullptr;
    if (!style) return;
    LeBytes b(r.body);
    // At most 5 levels are read, filling indexes 0 to 4, whatever the count says.
    size_t levels = std::min<size_t>(b.u16(0), 5);
    size_t at = 2;
    // at becomes 0 when a level does not fit, which ends the loop.
    for (size_t l = 0; l < levels && at; ++l) {
      if (r.instance >= 5) at += 2;
      // Colours resolve against m.scheme, so read_master reads the scheme before the styles.
      at = read_pf(b, at, style->para[l], m.scheme, p_.fonts);
      if (at) at = read_cf(b, at, style->run[l], m.scheme, p_.fonts);
    }
  }

  static void read_scheme(const oa::Record& r, uint32_t* scheme) {
    LeBytes b(r.body);
    // Eight 4-byte entries of red, green and blue, packed as 0xRRGGBB with the fourth byte not
    // read; entries past the body's end keep their old values.
    for (size_t k = 0; k < 8 && b.has(k * 4, 4); ++k)
      scheme[k] =
          (uint32_t(b.u8(k * 4)) << 16) | (uint32_t(b.u8(k * 4 + 1)) << 8) | b.u8(k * 4 + 2);
  }

  void read_master(const Entry& e) {
    auto r = record_at_persist(e.persist);
    // A missing entry or one that is not a main master adds nothing, so slides naming it fall back
    // to master 0.
    if (!r || r->type != kMainMaster) return;
    Master m;
    if (auto sch = oa::find_record(r->body, kSchemeAtom, 1)) read_scheme(*sch, m.scheme);
    oa::for_each_record(r->body, [&](const oa::Record& c) {
      if (c.type == kTextMasterStyle) read_master_styles(c, m);
    });
    if (auto dr = oa::find_record(r->body, kDrawing, 1))
      m.shapes = read_drawing(*dr, m.scheme, e.texts, "master", &m.background);
    // The index the master will have once it is pushed, keyed by the id that slides name in their
    // SlideAtom.
    master_by_id_[e.slide_id] = p_.masters.size();
    p_.masters.push_back(std::move(m));
  }

  void read_slide(const Entry& e, size_t number, const std::map<uint32_t, uint32_t>& notes) {
    std::string where = "slide ";
    where += std::to_string(number);
    Slide slide;
    auto r = record_at_persist(e.persist);
    // An empty slide is still pushed, so slide numbers stay in step with the list.
    if (!r || r->type != kSlide) {
      drop("ppt.slide", where, "The slide's container is missing; an empty slide stands in.");
      p_.slides.push_back(std::move(slide));
      return;
    }
    uint32_t master_id = 0, notes_id = 0;
    uint16_t flags = 0;
    if (auto atom = oa::find_record(r->body, kSlideAtom, 1)) {
      LeBytes b(atom->body);
      // SlideAtom holds the master id at offset 12, the notes id at 16 and flags at 20; without
      // the atom all stay 0.
      master_id = b.u32(12);
      notes_id = b.u32(16);
      flags = b.u16(20);
    }
    auto mi = master_by_id_.find(master_id);
    // An unknown master id uses master 0.
    slide.master = mi == master_by_id_.end() ? 0 : int(mi->second);
    std::copy(std::begin(p_.masters[size_t(slide.master)].scheme),
              std::end(p_.masters[size_t(slide.master)].scheme), slide.scheme);
    // With flag 0x2 clear, the slide's own scheme overwrites the copy of the master's.
    if (!(flags & 0x2))
      if (auto sch = oa::find_record(r->body, kSchemeAtom, 1)) read_scheme(*sch, slide.scheme);
    if (auto dr = oa::find_record(r->body, kDrawing, 1))
      slide.shapes = read_drawing(*dr, slide.scheme, e.texts, where, nullptr);
    if (has_comments(r->body, 0))
      drop("ppt.comment", where, "The slide's comments were not converted.");
    if (notes_id) {
      auto ni = notes.find(notes_id);
      auto nr = ni != notes.end() ? record_at_persist(ni->second) : std::nullopt;
      if (nr && nr->type == kNotes)
        if (auto dr = oa::find_record(nr->body, kDrawing, 1)) {
          std::string notes_where = where;
          notes_where += " notes";
          // Notes shapes get no slide-list texts, so only text held in their own text boxes is
          // found.
          auto shapes = read_drawing(*dr, slide.scheme, {}, notes_where, nullptr);
          // Depth-first search for the first text of type 2 or in a body placeholder; once set,
          // slide.notes is not replaced.
          std::function<void(const std::vector<Shape>&)> find = [&](const std::vector<Shape>& v) {
            for (const Shape& s : v) {
              if (s.text && !slide.notes &&
                  (s.text->text_type == 2 || (s.placeholder && s.placeholder->type == "body")))
                slide.notes = s.text;
              find(s.children);
            }
          };
          find(shapes);
        }
    }
    p_.slides.push_back(std::move(slide));
  }

  // Comments sit in the PP10 binary tag's data, an atom whose body holds records
  // ([MS-PPT] 2.3.24 SlideProgBinaryTagContainer).
  static bool has_comments(std::span<const uint8_t> body, int depth) {
    bool found = false;
    // Recursion stops past depth 3, so at most four levels of tag containers are searched.
    if (depth > 3) return found;
    oa::for_each_record(body, [&](const oa::Record& r) {
      // Once a comment is found, the remaining siblings are skipped.
      if (found) return;
      if (r.type == kProgTags || r.type == kProgBinaryTag)
        found = has_comments(r.body, depth + 1);
      else if (r.type == kBinaryTagData)
        found = oa::find_record(r.body, kComment10, 1).has_value();
    });
    return found;
  }

  std::vector<Shape> read_drawing(const oa::Record& drawing, const uint32_t* scheme,
                                  const std::vector<RawText>& texts, const std::string& where,
                                  std::optional<uint32_t>* background) {
    std::vector<Shape> shapes;
    // Only the first 0xF002 child is read; a drawing without one yields no shapes.
    auto dg = oa::find_record(drawing.body, 0xF002, 1);
    if (!dg) return shapes;
    oa::for_each_record(dg->body, [&](const oa::Record& r) {
      if (r.type == 0xF003) {
        // The top group's own shape is discarded and its children become the drawing's shapes; a
        // second 0xF003 would replace them.
        Shape group = read_group(r, scheme, texts, where, 0);
        shapes = std::move(group.children);
      } else if (r.type == 0xF004 && background) {
        if (auto opt = oa::find_record(r.body, 0xF00B, 1)) {
          oa::Properties props;
          oa::read_properties(*opt, props);
          // A colour reference that cannot be resolved leaves the background empty.
          if (auto c = props.get(oa::kPropFillColor)) *background = rgb_of_colorref(*c, scheme);
        }
      }
    });
    return shapes;
  }

  Shape read_group(const oa::Record& spgr, const uint32_t* scheme,
                   const std::vector<RawText>& texts, const std::string& where, int depth) {
    Shape group;
    group.kind = Shape::Kind::kGroup;
    if (depth > kMaxDepth) {
      drop("ppt.depth", where, "Groups nested too deeply were left out.");
      return group;
    }
    bool first = true;
    oa::for_each_record(spgr.body, [&](const oa::Record& r) {
      // The first child, when it is a shape record, describes the group itself; its 0xF009 record
      // gives the child coordinate space as left, top, right and bottom.
      if (r.type == 0xF004 && first) {
        first = false;
        Shape self = read_shape(r, scheme, texts, where);
        group.id = self.id;
        group.name = self.name;
        group.x = self.x, group.y = self.y, group.cx = self.cx, group.cy = self.cy;
        group.rotation = self.rotation;
        group.flip_h = self.flip_h, group.flip_v = self.flip_v;
        group.table = self.table;
        if (auto fspgr = oa::find_record(r.body, 0xF009, 1)) {
          LeBytes b(fspgr->body);
          group.ch_x = emu(b.i32(0));
          group.ch_y = emu(b.i32(4));
          // Width and height are right minus left and bottom minus top, computed in 64 bits; 100,
          // 200, 676 and 776 give 576 by 576 units, 914400 EMU each way.
          group.ch_cx = emu(int64_t(b.i32(8)) - b.i32(0));
          group.ch_cy = emu(int64_t(b.i32(12)) - b.i32(4));
        }
        return;
      }
      // Any record after the first clears the flag, so only a leading shape record is the group's
      // own.
      first = false;
      if (r.type == 0xF003)
        group.children.push_back(read_group(r, scheme, texts, where, depth + 1));
      else if (r.type == 0xF004) {
        Shape s = read_shape(r, scheme, texts, where);
        // Deleted shapes come back with id UINT32_MAX and are left out.
        if (s.id != UINT32_MAX) group.children.push_back(std::move(s));
      }
    });
    // Table borders are level or upright lines along the cells' edges; others cannot be one.
    if (group.table &&
        std::any_of(group.children.begin(), group.children.end(), [](const Shape& c) {
          // A line counts as slanted when both its width and its height reach kSnapEmu.
          return c.kind == Shape::Kind::kLine && c.cx >= kSnapEmu && c.cy >= kSnapEmu;
        }))
      drop("ppt.table", where, "A slanted line in a table was left out.", true);
    return group;
  }

  Shape read_shape(const oa::Record& sp, const uint32_t* scheme, const std::vector<RawText>& texts,
                   const std::string& where) {
    Shape s;
    uint16_t spt = 0;
    uint32_t flags = 0;
    oa::Properties props;
    std::optional<RawText> raw;
    oa::for_each_record(sp.body, [&](const oa::Record& r) {
      LeBytes b(r.body);
      switch (r.type) {
        // The record instance holds the shape type; the body has the shape id at 0 and flags at 4.
        case 0xF00A:
          spt = r.instance;
          s.id = b.u32(0);
          flags = b.u32(4);
          break;
        case 0xF00B:
        // Both records are read into the same property set.
        case 0xF122:
          oa::read_properties(r, props);
          break;
        case 0xF010:
          // The 16-byte form holds top, left, right and bottom as 32-bit values, the short form as
          // 16-bit ones; size is right minus left and bottom minus top.
          if (r.body.size() >= 16) {
            s.y = emu(b.i32(0)), s.x = emu(b.i32(4));
            s.cx = emu(int64_t(b.i32(8)) - b.i32(4)), s.cy = emu(int64_t(b.i32(12)) - b.i32(0));
          } else {
            s.y = emu(b.i16(0)), s.x = emu(b.i16(2));
            s.cx = emu(int64_t(b.i16(4)) - b.i16(2)), s.cy = emu(int64_t(b.i16(6)) - b.i16(0));
          }
          break;
        case 0xF00F:
          // The anchor of a shape inside a group, in left, top, right, bottom order.
          s.x = emu(b.i32(0)), s.y = emu(b.i32(4));
          s.cx = emu(int64_t(b.i32(8)) - b.i32(0)), s.cy = emu(int64_t(b.i32(12)) - b.i32(4));
          break;
        case 0xF011:
          if (oa::find_record(r.body, kInteractiveInfo, 1))
            drop("ppt.hyperlink", where, "A shape's hyperlink or action was not converted.");
          // The 32-bit value at offset 0 is kept alongside the type named by the byte at offset 4.
          if (auto ph = oa::find_record(r.body, kPlaceholderAtom, 1)) {
            LeBytes pb(ph->body);
            if (const char* type = placeholder_type(pb.u8(4)))
              s.placeholder = Placeholder{type, pb.u32(0)};
          }
          break;
        case 0xF00D: {
          // The text is the box's own or, for placeholders, one of the slide list's.
          std::vector<RawText> own;
          // Any record other than a reference goes through add_to_texts, so the box can carry its
          // own header and characters.
          oa::for_each_record(r.body, [&](const oa::Record& t) {
            if (t.type != kOutlineTextRef) return add_to_texts(own, t);
            size_t index = LeBytes(t.body).u32(0);
            // An index past the slide list's texts adds nothing.
            if (index < texts.size()) own.push_back(texts[index]);
          });
          // Only the last text gathered for the box is used.
          if (!own.empty()) raw = std::move(own.back());
          break;
        }
        default:
          break;
      }
    });
    // A group shape with fHasTable in tableProperties (0x039F) holds a table's cells.
    s.table = (props.get(kPropTableProperties).value_or(0) & 1) != 0;
    if (flags & 0x8) {  // fDeleted
      // This marker id makes read_group leave the shape out.
      s.id = UINT32_MAX;
      return s;
    }
    // Reversed anchor edges would give negative sizes, so they are clamped to 0.
    s.cx = std::max<int64_t>(s.cx, 0);
    s.cy = std::max<int64_t>(s.cy, 0);
    s.flip_h = flags & 0x40;
    s.flip_v = flags & 0x80;
    if (auto rot = props.get(oa::kPropRotation)) {
      // Rotation is 16.16 fixed-point degrees, turned into 60000ths of a degree and wrapped into 0
      // to 21600000: 90 degrees (0x5A0000) gives 5400000 and -90 gives 16200000.
      int64_t deg = int64_t(int32_t(*rot)) * 60000 / 65536;
      deg %= 21600000;
      if (deg < 0) deg += 21600000;
      s.rotation = int(deg);
      // Anchors of shapes turned by 45-135 or 225-315 degrees hold the turned bounds.
      int64_t d = deg / 60000;
      // The box is swapped about its centre: a 200 by 100 box at 0,0 turned 90 degrees becomes 100
      // by 200 at 50,-50.
      if ((d >= 45 && d < 135) || (d >= 225 && d < 315)) {
        int64_t mx = s.x + s.cx / 2, my = s.y + s.cy / 2;
        std::swap(s.cx, s.cy);
        s.x = mx - s.cx / 2, s.y = my - s.cy / 2;
      }
    }
    // The name ends at the first zero, and non-ASCII characters become underscores.
    if (auto name = props.complex.find(oa::kPropShapeName); name != props.complex.end()) {
      LeBytes nb(name->second);
      for (size_t k = 0; k + 1 < name->second.size(); k += 2) {
        char16_t c = char16_t(nb.u16(k));
        if (c == 0) break;
        s.name += c < 0x80 ? char(c) : '_';
      }
    }
    // Type 0 with flag bit 0x1 set is not reported; in every other case without a preset the
    // geometry is left at its default and a note is added.
    if (const char* preset = preset_of(spt))
      s.geometry = preset;
    else if (spt != 0 || !(flags & 0x1))
      drop("ppt.geometry", where,
           "A shape of a kind without a preset outline was drawn as a rectangle.", true);
    if (spt == 20 || spt == 32) s.kind = Shape::Kind::kLine;
    // Frames (type 202, placeholders and, below, pictures) default to no fill and no line.
    bool frame = spt == 202 || s.placeholder.has_value();
    auto pib = props.get(oa::kPropPib);
    // pib is a 1-based index into p_.pictures, so 0 and values past the end are ignored; only type
    // 75 or a shape with flag 0x10 takes a picture.
    if (pib && *pib > 0 && *pib <= p_.pictures.size() && (spt == 75 || (flags & 0x10))) {
      if (p_.pictures[*pib - 1]) {
        s.kind = Shape::Kind::kPicture;
        s.picture = int(*pib - 1);
      } else {
        drop("ppt.picture", where, "A picture in a format that cannot be stored was left out.");
      }
      frame = true;
      // Flag 0x10 shapes keep only their picture, noted as approximated.
      if (flags & 0x10)
        drop("ppt.object", where, "An embedded object was kept as its picture.", true);
    }
    // Fill and line: explicit values, else what PowerPoint's defaults give the kind of shape.
    uint32_t fill_bools = props.get(oa::kPropFillBools).value_or(0);
    // With bit 0x100000 set, bit 0x10 states the fill explicitly; otherwise frames are unfilled
    // and all other shapes filled.
    bool filled = (fill_bools & 0x100000) ? (fill_bools & 0x10) != 0 : !frame;
    if (filled) {
      auto fc = props.get(oa::kPropFillColor);
      // [MS-ODRAW] 2.3.7.2 fillColor: white unless set.
      s.fill = fc ? rgb_of_colorref(*fc, scheme) : std::optional<uint32_t>(0xFFFFFF);
      // A colour reference that cannot be resolved, such as a system colour, falls back to white.
      if (!s.fill) s.fill = 0xFFFFFF;
      uint32_t type = props.get(oa::kPropFillType).value_or(0);
      // Fill types 4 to 8 become gradients; any other non-zero type is drawn in the solid fill
      // colour.
      if (type >= 4 && type <= 8)
        s.gradient = gradient_of(props, *s.fill, scheme);
      else if (type != 0)
        drop("ppt.fill", where, "A pattern or picture fill was drawn as a solid colour.", true);
    } else {
      s.no_fill = true;
    }
    uint32_t line_bools = props.get(oa::kPropLineBools).value_or(0);
    // Bit 0x80000 makes bit 0x8 explicit; otherwise frames have no line unless they are line
    // shapes.
    bool lined =
        (line_bools & 0x80000) ? (line_bools & 0x8) != 0 : (!frame || s.kind == Shape::Kind::kLine);
    if (lined) {
      auto lc = props.get(oa::kPropLineColor);
      s.line = lc ? rgb_of_colorref(*lc, scheme) : std::optional<uint32_t>(0x000000);
      if (!s.line) s.line = 0x000000;
      // 9525 EMU, three quarters of a point, when no width is set.
      s.line_width = props.get(oa::kPropLineWidth).value_or(9525);
    } else {
      s.no_line = true;
    }
    if (raw) {
      // Text colours use the same scheme as the shape, the slide's or the master's.
      s.text = build_text(*raw, scheme);
      // Links whose id is not in hyperlinks_, including id 0 from other actions, are reported and
      // their text stays plain.
      for (const auto& link : raw->links)
        if (!hyperlinks_.count(link.id))
          drop("ppt.hyperlink", where, "A hyperlink on text was kept as plain text.", true);
    }
    return s;
  }

  // fillBackColor runs into fillColor; fillFocus places the back colour (negative: the fill
  // colour) along the way, the other one at the ends, so a focus of 50 gives a mirrored fill.
  // fillShadeColors, where present, holds every stop itself.
  static Gradient gradient_of(const oa::Properties& props, uint32_t fill, const uint32_t* scheme) {
    Gradient g;
    // A reference that cannot be resolved takes the fallback colour.
    auto colour = [&](std::optional<uint32_t> ref, uint32_t fallback) {
      return ref ? rgb_of_colorref(*ref, scheme).value_or(fallback) : fallback;
    };
    uint32_t back = colour(props.get(kPropFillBackColor), 0xFFFFFF);
    if (auto it = props.complex.find(kPropFillShadeColors); it != props.complex.end()) {
      // IMsoArray of {OfficeArtCOLORREF, FixedPoint position} ([MS-ODRAW] 2.3.7.25).
      LeBytes a(it->second);
      // The array header holds the element count at 0 and the element size at 4; elements start at
      // offset 6 and are read only when the size is 8.
      size_t n = a.u16(0), cb = a.u16(4);
      for (size_t i = 0; cb == 8 && i < n && a.has(6 + i * 8, 8); ++i) {
        // Positions are 16.16 fractions scaled to 0 to 100000, so 0x8000 gives 50000.
        int64_t pos = int64_t(a.u32(6 + i * 8 + 4)) * 100000 / 65536;
        g.stops.push_back(
            {int(std::clamp<int64_t>(pos, 0, 100000)), colour(a.u32(6 + i * 8), 0xFFFFFF)});
      }
      // stable_sort keeps stops at the same position in their given order.
      std::stable_sort(g.stops.begin(), g.stops.end(),
                       [](const auto& x, const auto& y) { return x.pos < y.pos; });
    }
    // Fewer than two stops cannot make a gradient, so the focus rule builds them instead.
    if (g.stops.size() < 2) {
      g.stops.clear();
      int focus = std::clamp(int32_t(props.get(kPropFillFocus).value_or(0)), -100, 100);
      uint32_t at_focus = focus < 0 ? fill : back, at_ends = focus < 0 ? back : fill;
      // Focus 50 gives fill at 0, back at 50000 and fill at 100000; focus 100 gives fill at 0 and
      // back at 100000; focus 0 gives back at 0 and fill at 100000.
      int pos = std::abs(focus) * 1000;
      if (pos > 0) g.stops.push_back({0, at_ends});
      g.stops.push_back({pos, at_focus});
      if (pos < 100000) g.stops.push_back({100000, at_ends});
    }
    uint32_t type = props.get(oa::kPropFillType).value_or(0);
    // Types 5 and 6 set a path gradient with edges from the four fillTo properties; every other
    // type gets an angle.
    if (type == 5 || type == 6) {
      // fillToLeft..fillToBottom are FixedPoint fractions of the shape, from its top-left.
      auto frac = [&](uint16_t id) {
        int64_t v = int64_t(int32_t(props.get(id).value_or(0))) * 100000 / 65536;
        return int(std::clamp<int64_t>(v, 0, 100000));
      };
      g.path = true;
      g.to_l = frac(kPropFillToLeft);
      g.to_t = frac(kPropFillToTop);
      // Right and bottom are stored as distances from those edges, so a fillToRight of 0x10000
      // gives to_r 0.
      g.to_r = 100000 - frac(kPropFillToRight);
      g.to_b = 100000 - frac(kPropFillToBottom);
    } else {
      // fillAngle is FixedPoint degrees; 0 shades from top to bottom.
      int64_t deg = int64_t(int32_t(props.get(kPropFillAngle).value_or(0))) / 65536;
      // Integer division drops the fractional degrees; the angle is shifted by 90, wrapped into 0
      // to 359 and scaled to 60000ths, so 0 gives 5400000 and -90 gives 0.
      g.angle = int((((90 + deg) % 360) + 360) % 360) * 60000;
    }
    return g;
  }

  TextBody build_text(const RawText& raw, const uint32_t* scheme) {
    TextBody body;
    body.text_type = raw.type;
    const std::u16string& t = raw.chars;
    struct PfRun {
      size_t begin, end;
      int level;
      ParaProps props;
    };
    struct CfRun {
      size_t begin, end;
      RunProps props;
    };
    std::vector<PfRun> pfs;
    std::vector<CfRun> cfs;
    LeBytes b(raw.style);
    // The style record holds paragraph entries (count, 16-bit level, TextPFException) and then
    // character entries (count, TextCFException); character entries begin where paragraph reading
    // stopped, and a paragraph entry that fails to read leaves none.
    size_t at = 0, covered = 0;
    while (covered <= t.size() && b.has(at, 6)) {
      uint32_t count = b.u32(at);
      // Levels above 4 are capped at 4.
      PfRun run{covered, covered + count, std::min<int>(b.u16(at + 4), 4), {}};
      at = read_pf(b, at + 6, run.props, scheme, p_.fonts);
      // A zero count ends the list, and so does an entry that does not fit.
      if (!at || count == 0) break;
      covered += count;
      pfs.push_back(std::move(run));
      // Reading stops once the entries cover more characters than the text holds.
      if (covered > t.size()) break;
    }
    covered = 0;
    while (at && covered <= t.size() && b.has(at, 4)) {
      uint32_t count = b.u32(at);
      CfRun run{covered, covered + count, {}};
      at = read_cf(b, at + 4, run.props, scheme, p_.fonts);
      if (!at || count == 0) break;
      covered += count;
      cfs.push_back(std::move(run));
      if (covered > t.size()) break;
    }
    // Fields are keyed by character offset; for a repeated offset the first field is kept.
    std::map<size_t, RawText::Meta> fields(raw.fields.begin(), raw.fields.end());
    size_t start = 0;
    size_t pf = 0, cf = 0;
    // Paragraphs end at each carriage return and at the end of the text, so an empty text still
    // yields one empty paragraph and a trailing return yields an empty last one.
    for (size_t i = 0; i <= t.size(); ++i) {
      if (i < t.size() && t[i] != u'\r') continue;
      TextPara para;
      while (pf + 1 < pfs.size() && pfs[pf].end <= start) ++pf;
      if (pf < pfs.size()) {
        para.level = pfs[pf].level;
        para.props = pfs[pf].props;
      }
      for (size_t k = start; k < i;) {
        while (cf + 1 < cfs.size() && cfs[cf].end <= k) ++cf;
        RunProps props = cf < cfs.size() ? cfs[cf].props : RunProps{};
        // A run ends at the paragraph's end or its character entry's end, but always takes at
        // least one character.
        size_t stop = cf < cfs.size() ? std::min(i, std::max(cfs[cf].end, k + 1)) : i;
        TextRun run;
        run.props = props;
        // A hyperlink's characters make runs of their own.
        for (const auto& link : raw.links) {
          if (link.begin <= k && k < link.end) {
            stop = std::min<size_t>(stop, link.end);
            if (auto target = hyperlinks_.find(link.id); target != hyperlinks_.end())
              run.hyperlink = target->second;
          } else if (link.begin > k) {
            stop = std::min<size_t>(stop, link.begin);
          }
        }
        for (; k < stop; ++k) {
          char16_t c = t[k];
          auto f = fields.find(k);
          // A field's offset or a vertical tab (0x0B) becomes a run of its own that closes the
          // text gathered so far and keeps its properties and link.
          if (f != fields.end() || c == 0x0B) {
            if (!run.text.empty()) para.runs.push_back(run);
            run.text.clear();
            TextRun special;
            special.props = props;
            special.hyperlink = run.hyperlink;
            if (f != fields.end()) {
              special.field = f->second.kind;
              special.date_format = f->second.format < 0 ? p_.date_format : f->second.format;
            } else
              special.text.assign(1, u'\v');
            para.runs.push_back(std::move(special));
            continue;
          }
          // Other control characters are dropped; tab is kept.
          if (c < 0x20 && c != 0x09) continue;
          run.text.push_back(c);
        }
        if (!run.text.empty()) para.runs.push_back(std::move(run));
      }
      body.paras.push_back(std::move(para));
      start = i + 1;
    }
    return body;
  }

  const Streams& s_;
  const oa::Inflate& inflate_;
  Presentation& p_;
  ReadOutcome out_;
  // Persist id to stream offset, filled by read_persist.
  std::map<uint32_t, uint32_t> persist_;
  // A master's slide id to its index in p_.masters.
  std::map<uint32_t, size_t> master_by_id_;
  std::map<uint32_t, std::u16string> hyperlinks_;  // ExHyperlink id to its address
  // Persist id of the document container, from the newest user edit.
  uint32_t doc_ref_ = 0;
};

}  // namespace

// Empty unless some run has text or a field; paragraphs and runs on their own do not count.
bool TextBody::empty() const {
  for (const auto& p : paras)
    for (const auto& r : p.runs)
      if (!r.text.empty() || r.field != FieldKind::kNone) return false;
  return true;
}

ReadOutcome read_presentation(const Streams& streams, const oa::Inflate& inflate,
                              Presentation& out) {
  // A fresh Reader per call, so no persist map, masters or hyperlinks carry over between
  // presentations.
  return Reader(streams, inflate, out).run();
}

}  // namespace kavu::legacy::ppt
