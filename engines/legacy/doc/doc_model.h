// What the Word 97-2003 reader extracts from a file: the document's character positions with
// their formatting, ready to be written as WordprocessingML. Text of every story (main text,
// footnotes, headers, comments, endnotes, text boxes) lives in one CP space as in the file itself;
// the ranges below index into it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kavu::legacy::doc {

// A tracked change on a character: sprmCFRMarkIns/Del, the author (an index into SttbfRMark) and
// the DTTM of each. Deleted text stays in the file until the change is accepted.
struct Revision {
  bool ins = false, del = false;
  bool format = false;  // sprmCPropRMark: the run's formatting was changed with tracking on
  std::optional<uint16_t> ibst_ins, ibst_del;
  std::optional<uint32_t> dttm_ins, dttm_del;
  bool operator==(const Revision&) const = default;
};

// Character properties after applying a grpprl ([MS-DOC] 2.6.1). Unset fields inherit.
struct Chp {
  std::optional<bool> bold, italic, strike, dstrike, caps, small_caps, vanish, outline, shadow;
  std::optional<int> half_points;  // sprmCHps
  std::optional<int> underline;    // Kul
  std::optional<uint32_t> color;   // 0xRRGGBB
  std::optional<int> highlight;    // Ico
  std::optional<int> vert;         // 0 none, 1 super, 2 sub
  std::optional<uint16_t> font_ascii, font_east_asia, font_other;
  std::optional<uint16_t> char_style;    // istd
  bool special = false;                  // sprmCFSpec: 0x01, 0x02, 0x05, 0x08, 0x28 are objects
  bool data = false;                     // sprmCFData: a form field's data
  bool object = false;                   // sprmCFObj: an embedded object's result
  std::optional<uint32_t> pic_location;  // sprmCPicLocation, offset into the Data stream
  std::optional<uint16_t> symbol_font;   // sprmCSymbol
  std::optional<uint16_t> symbol_char;
  // Toggle operands 0x80/0x81 ([MS-DOC] 2.9.326 ToggleOperand) resolved against the style.
  uint8_t bold_toggle = 0, italic_toggle = 0;
  Revision revision;
};

struct Tab {
  int pos = 0;  // twips
  int jc = 0;   // 0 left, 1 centre, 2 right, 3 decimal, 4 bar
  int leader = 0;
};

// A cell border from a Brc80 ([MS-DOC] 2.9.17); type 0 is none.
struct Border {
  uint8_t type = 0;   // BrcType
  uint8_t width = 0;  // eighths of a point
  uint8_t ico = 0;    // colour index, 0 automatic
};

// Table row definition from sprmTDefTable ([MS-DOC] 2.6.4).
struct RowDef {
  std::vector<int> centers;      // cell boundaries, itcMac + 1 of them
  std::vector<uint8_t> merged;   // horizontal merge: 1 first, 2 continued
  std::vector<uint8_t> vmerged;  // vertical merge: 1 first, 2 continued
  std::vector<std::optional<std::array<Border, 4>>> borders;  // top, left, bottom, right
  std::optional<int> height;                                  // twips, negative means exact
  bool header = false;
};

struct Pap {
  uint16_t istd = 0;
  std::optional<int> jc;  // 0 left, 1 centre, 2 right, 3 both, 4..: distributed
  std::optional<int> ind_left, ind_right, ind_first;
  std::optional<int> space_before, space_after;
  std::optional<int> line, line_rule_mult;  // dyaLine, fMultLinespace
  std::vector<Tab> tabs;
  std::vector<int> tab_clears;
  std::optional<int> ilfo, ilvl;
  std::optional<bool> keep, keep_next, page_break_before;
  std::optional<int> outline;
  bool in_table = false, ttp = false, inner_cell = false, inner_ttp = false;
  int itap = 0;
  std::optional<RowDef> row;
};

struct Sep {
  int page_w = 12240, page_h = 15840;
  int left = 1800, right = 1800, top = 1440, bottom = 1440;
  int header = 720, footer = 720, gutter = 0;
  bool landscape = false;
  int columns = 1, column_space = 720;
  int break_kind = 2;  // bkc: 0 continuous, 1 column, 2 new page, 3 even, 4 odd
  bool title_page = false;
};

struct Style {
  bool present = false;
  int kind = 1;  // stk: 1 paragraph, 2 character, 3 table, 4 numbering
  uint16_t sti = 0;
  uint16_t base = 0x0FFF, next = 0x0FFF;
  std::u16string name;
  std::vector<uint8_t> papx;  // grpprl
  std::vector<uint8_t> chpx;  // grpprl
};

struct Font {
  std::u16string name;
  std::u16string alt;
  uint8_t charset = 0;
  uint8_t family = 0;  // ff
};

struct Level {
  int start = 1;
  int nfc = 0;
  int jc = 0;
  int follow = 0;       // 0 tab, 1 space, 2 nothing
  std::u16string text;  // number text; code units 0..8 stand for level numbers
  std::vector<uint8_t> papx, chpx;
  bool legal = false, no_restart = false;
};

struct List {
  int32_t lsid = 0;
  bool simple = false;
  std::vector<Level> levels;
};

struct ListOverride {
  int32_t lsid = 0;
  std::map<int, int> start_at;  // level to restart value
};

struct Section {
  uint32_t cp_end = 0;  // exclusive, in main-text CPs
  Sep sep;
};

struct Note {
  uint32_t ref_cp = 0;                    // reference in the story it belongs to
  uint32_t text_begin = 0, text_end = 0;  // absolute CPs of the note's text
};

// One text box's text in a text box story ([MS-DOC] PlcftxbxTxt, PlcfHdrtxbxTxt) and the shape
// that shows it; the main text's boxes come first.
struct TextBox {
  uint32_t text_begin = 0, text_end = 0;  // absolute CPs
  int32_t lid = 0;                        // FTXBXS.lid: the shape's spid
};

struct Bookmark {
  std::u16string name;
  uint32_t begin = 0, end = 0;
};

// A run of CPs that shares one CHPX; the grpprl already includes any piece-level sprms.
struct CharRun {
  uint32_t begin = 0, end = 0;
  std::vector<uint8_t> grpprl;
};

struct Paragraph {
  uint32_t begin = 0, end = 0;  // end is past the paragraph mark
  Pap pap;
};

struct Story {
  uint32_t begin = 0, end = 0;  // absolute CPs
};

struct Document {
  int nfib = 0;
  bool word6 = false;
  std::u16string text;  // every story, in CP order
  std::vector<CharRun> runs;
  std::vector<Paragraph> paragraphs;
  std::vector<Section> sections;
  std::vector<Style> styles;
  std::vector<Font> fonts;
  std::vector<List> lists;
  std::vector<ListOverride> overrides;  // 1-based ilfo - 1
  Story main, footnotes, headers, comments, endnotes, textboxes;
  std::vector<uint32_t> header_cps;  // PlcfHdd, relative to headers.begin
  std::vector<Note> footnote_list, endnote_list, comment_list;
  std::vector<TextBox> textbox_list;
  Story header_textboxes;
  std::vector<std::u16string> comment_authors;
  std::vector<uint16_t> comment_author_index;
  std::vector<Bookmark> bookmarks;
  std::vector<std::u16string> revision_authors;  // SttbfRMark
  uint16_t default_font = 0;
};

}  // namespace kavu::legacy::doc
