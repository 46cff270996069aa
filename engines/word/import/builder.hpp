// Documents converted from other formats (text, web pages, RTF, OpenDocument) are written as a
// docx built on the new-document template: paragraphs with the template's heading and list
// styles, runs with direct formatting, tables and inline pictures. The editor then opens the
// result like any Word document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"

namespace kavu::word {

struct RunStyle {
  bool b = false, i = false, u = false, s = false;
  int size = 0;       // half-points, 0 for the default
  std::string color;  // RRGGBB, empty for automatic
  bool operator==(const RunStyle&) const = default;
};

struct ParaStyle {
  int heading = 0;  // 1..6
  int list = 0;     // 1 bulleted, 2 numbered
  int level = 0;    // list level 0..8
  std::string jc;   // left, center, right, both
  // The list label as the source wrote it ("1)", "a.", "•"), when it did: the first one of each
  // list kind and level sets that level's number format or bullet.
  std::string label;
};

class DocBuilder {
 public:
  DocBuilder();
  // Text goes into the open paragraph (one is opened when none is); "\n" is a line break and
  // "\t" a tab.
  void text(std::string_view utf8, const RunStyle& run = {});
  void line_break();
  // Tracked changes: text deleted at this point, and the text that follows until the end of
  // the insertion marked as inserted (by whom and when).
  void deleted(std::string_view utf8, const std::string& author, const std::string& date);
  void begin_insertion(const std::string& author, const std::string& date);
  void end_insertion();
  // A picture from its bytes (PNG, JPEG or GIF); its size in CSS pixels, or 0 for its own.
  void picture(const core::Bytes& data, double width_px = 0, double height_px = 0);
  void begin_paragraph(const ParaStyle& style = {});
  void end_paragraph();
  bool in_paragraph() const { return para_open_; }
  void begin_table();
  void begin_row();
  void begin_cell(int span = 1);
  void end_cell();
  void end_row();
  void end_table();
  int table_depth() const { return static_cast<int>(tables_.size()); }
  // What follows, until the matching end, goes into the document's header or footer (for every
  // page; a second one of a kind runs on after the first) or into a footnote whose mark stands
  // at this point of the text (or an endnote).
  enum class Part { kHeader, kFooter };
  void begin_part(Part part);
  void end_part();
  void begin_footnote(bool endnote = false);
  void end_footnote();
  bool in_part() const { return !saved_.empty(); }
  bool empty() const { return paragraphs_ == 0 && tables_done_ == 0; }
  core::Bytes finish();

 private:
  std::string list_levels(std::string numbering_xml) const;
  struct Table {
    std::string saved;  // the output before the table began
    int cols = 0, row_cols = 0;
    bool row_open = false, cell_open = false, cell_has_block = false;
  };
  void enter_cell();
  struct Saved {
    std::string out;
    std::vector<Table> tables;
    bool para_open;
    ParaStyle para;
    int kind;              // 0 header, 1 footer, 2 footnote, 3 endnote
    std::size_t note = 0;  // the footnote's index
  };
  void begin_aside(int kind);
  std::string end_aside();
  std::vector<Saved> saved_;
  std::string header_, footer_;
  std::vector<std::string> notes_, endnotes_;
  std::string out_;
  std::vector<Table> tables_;
  std::vector<std::pair<std::string, core::Bytes>> media_;
  std::string labels_[2][3];  // [bulleted, numbered][level]: the first label seen
  std::string revision_attrs(const std::string& author, const std::string& date);
  bool para_open_ = false;
  bool inserting_ = false;
  std::string insertion_;  // the attributes of the open insertion
  int revisions_ = 0;
  ParaStyle para_;
  int paragraphs_ = 0, tables_done_ = 0;
};

// The pixel size of a PNG, JPEG or GIF picture ({0, 0} when unknown).
std::pair<int, int> picture_size(core::ByteView data);
// Base64 text as bytes.
core::Bytes decode_base64(std::string_view text);
// "png", "jpeg", "gif" or "" for other bytes.
std::string picture_kind(core::ByteView data);

// The importers: each returns the docx, or an error naming what is wrong with the input.
core::Result<core::Bytes> import_text(core::ByteView bytes);
core::Result<core::Bytes> import_html(core::ByteView bytes);
core::Result<core::Bytes> import_rtf(core::ByteView bytes);
core::Result<core::Bytes> import_odt(core::ByteView bytes);
core::Result<core::Bytes> import_hml(core::ByteView bytes);
// Text bytes of an unnamed encoding as UTF-8: byte-order marks, UTF-8, UTF-16 without a mark,
// else Korean (949), Japanese (932) or Western (1252) by which reads best.
std::string decode_unknown_text(core::ByteView bytes);

}  // namespace kavu::word
