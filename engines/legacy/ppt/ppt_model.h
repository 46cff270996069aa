// What the PowerPoint 97-2003 reader extracts: slides, masters and notes as shapes with text,
// in English Metric Units and resolved 24-bit colours, ready to be written as PresentationML.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "legacy/doc/officeart.h"

namespace kavu::legacy::ppt {

struct RunProps {
  std::optional<bool> bold, italic, underline;
  std::optional<int> size;        // points
  std::optional<uint32_t> color;  // 0xRRGGBB
  std::optional<std::u16string> font;
  std::optional<int> position;  // percent, positive for superscript
};

enum class FieldKind { kNone, kSlideNumber, kDate, kFooter, kHeader };

struct TextRun {
  std::u16string text;
  RunProps props;
  FieldKind field = FieldKind::kNone;
  int date_format = 0;       // [MS-PPT] 2.13.8 DateTimeFormatEnum, for date fields
  std::u16string hyperlink;  // the address a click on the run opens
};

struct ParaProps {
  std::optional<int> align;  // 0 left, 1 centre, 2 right, 3 justify, 4 distributed
  std::optional<bool> bullet;
  std::optional<char16_t> bullet_char;
  std::optional<std::u16string> bullet_font;
  std::optional<uint32_t> bullet_color;
  std::optional<int> bullet_size;        // percent of the text
  std::optional<int> auto_number;        // TextAutoNumberSchemeEnum: numbers, not a character
  std::optional<int> auto_number_start;  // the first paragraph's number
  std::optional<int> line_spacing, space_before, space_after;  // >0 percent, <0 master units
  std::optional<int> left_margin, indent;                      // master units
};

struct TextPara {
  int level = 0;
  ParaProps props;
  std::vector<TextRun> runs;
};

struct TextBody {
  int text_type =
      4;  // TextTypeEnum: 0 title, 1 body, 2 notes, 4 other, 5 centre body, 6 centre title
  std::vector<TextPara> paras;
  bool empty() const;
};

// A placeholder's PresentationML type, or empty for ordinary shapes.
struct Placeholder {
  std::string type;  // "title", "body", "ctrTitle", "subTitle", "dt", "ftr", "sldNum", ...
  uint32_t index = 0;
};

// A shaded fill ([MS-ODRAW] 2.3.7 fillType shade, shadeCenter, shadeShape, shadeScale): colour
// stops along a line at an angle, or outwards from a focus rectangle.
struct Gradient {
  struct Stop {
    int pos = 0;  // thousandths of a percent, 0..100000
    uint32_t rgb = 0;
  };
  std::vector<Stop> stops;
  bool path = false;
  int angle = 0;  // linear: 60000ths of a degree, clockwise from the x axis
  int to_l = 0, to_t = 0, to_r = 0, to_b = 0;  // path: the focus as insets, thousandths of a %
};

// Positions closer than a point are the same edge of a table.
inline constexpr int64_t kSnapEmu = 12700;

struct Shape {
  enum class Kind { kShape, kGroup, kPicture, kLine } kind = Kind::kShape;
  uint32_t id = 0;
  std::string name;
  std::string geometry = "rect";                     // preset geometry
  int64_t x = 0, y = 0, cx = 0, cy = 0;              // EMU in the parent's space
  int64_t ch_x = 0, ch_y = 0, ch_cx = 0, ch_cy = 0;  // groups: the children's space
  int rotation = 0;                                  // 60000ths of a degree
  bool flip_h = false, flip_v = false;
  std::optional<uint32_t> fill;      // nullopt with no_fill false: inherit
  std::optional<Gradient> gradient;  // drawn instead of `fill` where it is set
  bool no_fill = false;
  std::optional<uint32_t> line;
  bool no_line = false;
  int64_t line_width = 0;  // EMU; 0 inherits
  std::optional<Placeholder> placeholder;
  std::optional<TextBody> text;
  int picture = -1;  // index into Presentation::pictures
  std::u16string hyperlink;
  std::vector<Shape> children;
  bool table = false;  // a group that is a table: cell rectangles and border lines
};

struct MasterStyle {
  RunProps run[5];
  ParaProps para[5];
};

struct Slide {
  std::vector<Shape> shapes;
  int master = 0;
  std::optional<TextBody> notes;
  uint32_t scheme[8] = {};
  bool hidden = false;
};

struct Master {
  std::vector<Shape> shapes;
  uint32_t scheme[8] = {0xFFFFFF, 0x000000, 0x808080, 0x000000,
                        0xBBE0E3, 0x333399, 0x009999, 0x99CC00};
  MasterStyle title, body, other;
  std::optional<uint32_t> background;
};

struct Presentation {
  int64_t slide_cx = 9144000, slide_cy = 6858000;
  int64_t notes_cx = 6858000, notes_cy = 9144000;
  std::vector<Slide> slides;
  std::vector<Master> masters;
  std::vector<std::optional<officeart::Picture>> pictures;  // by BLIP store index - 1
  std::vector<std::u16string> fonts;
  std::u16string footer, header, user_date;
  bool footer_on = false, slide_number_on = false, date_on = false;
  int date_format = 0;
};

}  // namespace kavu::legacy::ppt
