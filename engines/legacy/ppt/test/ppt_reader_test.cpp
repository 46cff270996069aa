// The PowerPoint 97-2003 converter on presentations built in the test, and on damaged ones.
#include <gtest/gtest.h>

#include <string>

#include "core/zip.hpp"
#include "legacy/converter.hpp"
#include "legacy/ppt/test/ppt_builder.h"

namespace kavu::legacy {
namespace {

using test::Rec;

std::string part(const core::Bytes& pptx, const std::string& name) {
  auto zip = core::ZipReader::open(pptx);
  if (!zip) return {};
  auto bytes = zip->read(name);
  return bytes ? core::to_string(*bytes) : std::string();
}

Conversion run(const test::BuiltPpt& p) {
  core::Bytes file = p.cfb();
  return convert(file, Options{Mode::kBestEffort, "t.ppt"});
}

TEST(PptConvert, SlidesInOrderWithTextAndPlace) {
  auto p = test::build_ppt({{test::text_box(1025, 576, 288, u"First slide")},
                            {test::text_box(1025, 0, 0, u"Second & <last>")}});
  auto c = run(p);
  ASSERT_TRUE(c.error.empty()) << c.error;
  std::string pres = part(c.bytes, "ppt/presentation.xml");
  EXPECT_NE(pres.find("<p:sldSz cx=\"9144000\" cy=\"6858000\"/>"), std::string::npos);
  std::string s1 = part(c.bytes, "ppt/slides/slide1.xml"),
              s2 = part(c.bytes, "ppt/slides/slide2.xml");
  EXPECT_NE(s1.find("<a:t>First slide</a:t>"), std::string::npos);
  // 576 master units are one inch: 914400 EMU.
  EXPECT_NE(s1.find("<a:off x=\"914400\" y=\"457200\"/>"), std::string::npos);
  EXPECT_NE(s2.find("<a:t>Second &amp; &lt;last&gt;</a:t>"), std::string::npos);
  EXPECT_NE(part(c.bytes, "ppt/slides/_rels/slide1.xml.rels").find("slideLayout1.xml"),
            std::string::npos);
}

TEST(PptConvert, CharacterAndParagraphRuns) {
  // "Big\rSmall": one PF run per paragraph (centred, then default), two CF runs.
  Rec style;
  test::le(style, 4, 4), test::le(style, 0, 2), test::le(style, 0x800, 4), test::le(style, 1, 2);
  test::le(style, 6, 4), test::le(style, 0, 2), test::le(style, 0, 4);
  test::le(style, 4, 4), test::le(style, 0x60001, 4), test::le(style, 1, 2), test::le(style, 40, 2);
  test::le(style, 0xFE0000FFu, 4);  // red, given as RGB
  test::le(style, 6, 4), test::le(style, 0, 4);
  auto p = test::build_ppt({{test::text_box(1025, 0, 0, u"Big\rSmall", style)}});
  auto c = run(p);
  ASSERT_TRUE(c.error.empty()) << c.error;
  std::string s = part(c.bytes, "ppt/slides/slide1.xml");
  EXPECT_NE(
      s.find("<a:pPr algn=\"ctr\"/><a:r><a:rPr lang=\"en-US\" sz=\"4000\" b=\"1\" dirty=\"0\">"
             "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:rPr><a:t>Big</a:t>"),
      std::string::npos)
      << s;
  EXPECT_NE(s.find("<a:t>Small</a:t>"), std::string::npos);
}

TEST(PptConvert, NumberedParagraphsAndTheRunsAfterThem) {
  // "One\rTwo": numbered "2." onwards (a scheme after the text direction), then a bold run;
  // the scheme's four bytes must be read for the character runs to line up.
  Rec style;
  test::le(style, 8, 4), test::le(style, 0, 2), test::le(style, 0x1000001, 4);
  test::le(style, 1, 2), test::le(style, 3, 2), test::le(style, 2, 2);
  test::le(style, 8, 4), test::le(style, 1, 4), test::le(style, 1, 2);
  auto p = test::build_ppt({{test::text_box(1025, 0, 0, u"One\rTwo", style)}});
  auto c = run(p);
  ASSERT_TRUE(c.error.empty()) << c.error;
  std::string s = part(c.bytes, "ppt/slides/slide1.xml");
  EXPECT_NE(s.find("<a:pPr><a:buAutoNum type=\"arabicPeriod\" startAt=\"2\"/></a:pPr><a:r><a:rPr "
                   "lang=\"en-US\" b=\"1\" dirty=\"0\"/><a:t>One</a:t>"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("b=\"1\" dirty=\"0\"/><a:t>Two</a:t>"), std::string::npos) << s;
}

TEST(PptConvert, DamagedPresentationsEndInOutputOrError) {
  struct Case {
    const char* name;
    void (*damage)(test::BuiltPpt&);
    const char* error;  // nullptr: must convert
  };
  const Case cases[] = {
      {"current edit past the stream",
       [](test::BuiltPpt& p) { p.user[16] = 0xFF, p.user[17] = 0xFF, p.user[18] = 0xFF; },
       "persist directory"},
      {"encrypted",
       [](test::BuiltPpt& p) {
         p.user[12] = 0xDF, p.user[13] = 0xC4, p.user[14] = 0xD1, p.user[15] = 0xF3;
       },
       "Encrypted"},
      {"edit chain looping on itself",
       [](test::BuiltPpt& p) {
         for (int i = 0; i < 4; ++i) p.document[p.edit_at + 16 + i] = uint8_t(p.edit_at >> (8 * i));
       },
       nullptr},
      {"document persist offset past the stream",
       [](test::BuiltPpt& p) { p.document[p.dir_at + 12 + 3] = 0x7F; }, "document container"},
      {"slide persist offset past the stream",
       [](test::BuiltPpt& p) { p.document[p.dir_at + 16 + 3] = 0x7F; }, nullptr},
      {"drawing length larger than the stream",
       [](test::BuiltPpt& p) {
         size_t at = p.persist_at[1] + 8 + 8 + 24 + 4;  // the Drawing record's length
         p.document[at + 3] = 0x7F;
       },
       nullptr},
  };
  for (const Case& k : cases) {
    auto p = test::build_ppt({{test::text_box(1025, 0, 0, u"text")}});
    k.damage(p);
    auto c = run(p);
    if (k.error) {
      EXPECT_TRUE(c.bytes.empty()) << k.name;
      EXPECT_NE(c.error.find(k.error), std::string::npos) << k.name << ": " << c.error;
    } else {
      EXPECT_TRUE(c.error.empty()) << k.name << ": " << c.error;
      EXPECT_FALSE(part(c.bytes, "ppt/presentation.xml").empty()) << k.name;
    }
  }
}

TEST(PptConvert, DeepGroupNestingIsCutWithAReport) {
  Rec inner = test::text_box(2000, 0, 0, u"deep");
  for (int i = 0; i < 200; ++i)
    inner = test::box(
        0xF003,
        {test::box(0xF004, {test::rec(0xF009, test::u32s({0, 0, 10, 10}), 0, 1),
                            test::rec(0xF00A, test::u32s({uint32_t(3000 + i), 0x201}), 0, 2)}),
         inner});
  auto p = test::build_ppt({{inner}});
  auto c = run(p);
  ASSERT_TRUE(c.error.empty()) << c.error;
  EXPECT_NE(c.report.to_json().find("ppt.depth"), std::string::npos);
}

// Shaded fills with the properties PowerPoint files hold for them; the expected fills are how
// LibreOffice reads the same properties (the second turned by 180 degrees with its stops swapped,
// which draws the same).
TEST(PptConvert, ShadedFillsBecomeGradients) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, uint32_t>> props;
    const char* fill;
  };
  const Case cases[] = {
      {"top to bottom",
       {{0x180, 7}, {0x181, 0xFF0000}, {0x183, 0x0000FF}},
       "<a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs><a:gs pos=\"100000\"><a:srgbClr "
       "val=\"0000FF\"/></a:gs></a:gsLst><a:lin ang=\"5400000\" scaled=\"0\"/>"},
      {"turned by -270 degrees",
       {{0x180, 7}, {0x181, 0x00FF00}, {0x183, 0x00FFFF}, {0x18B, 0xFEF20000}},
       "<a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FFFF00\"/></a:gs><a:gs pos=\"100000\"><a:srgbClr "
       "val=\"00FF00\"/></a:gs></a:gsLst><a:lin ang=\"10800000\" scaled=\"0\"/>"},
      {"mirrored by a focus of -50",
       {{0x180, 7}, {0x181, 0x800000}, {0x183, 0xFFFFFF}, {0x18C, 0xFFFFFFCE}},
       "<a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FFFFFF\"/></a:gs><a:gs pos=\"50000\"><a:srgbClr "
       "val=\"000080\"/></a:gs><a:gs pos=\"100000\"><a:srgbClr val=\"FFFFFF\"/></a:gs></a:gsLst>"},
      {"from the centre",
       {{0x180, 6},
        {0x181, 0xFFFFFF},
        {0x183, 0x000080},
        {0x18D, 0x8000},
        {0x18E, 0x8000},
        {0x18F, 0x8000},
        {0x190, 0x8000}},
       "<a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"800000\"/></a:gs><a:gs pos=\"100000\"><a:srgbClr "
       "val=\"FFFFFF\"/></a:gs></a:gsLst><a:path path=\"rect\"><a:fillToRect l=\"50000\" "
       "t=\"50000\" r=\"50000\" b=\"50000\"/></a:path>"},
  };
  for (const Case& k : cases) {
    Rec opt, anchor;
    for (auto [id, v] : k.props) test::le(opt, id, 2), test::le(opt, v, 4);
    for (int16_t v : {0, 0, 1000, 500}) test::le(anchor, uint16_t(v), 2);
    Rec shape = test::box(
        0xF004, {test::rec(0xF00A, test::u32s({1025, 0xA00}), 1, 2),
                 test::rec(0xF00B, opt, uint16_t(k.props.size()), 3), test::rec(0xF010, anchor)});
    auto c = run(test::build_ppt({{shape}}));
    ASSERT_TRUE(c.error.empty()) << k.name << ": " << c.error;
    std::string s = part(c.bytes, "ppt/slides/slide1.xml");
    EXPECT_NE(s.find(std::string("<a:gradFill rotWithShape=\"1\">") + k.fill), std::string::npos)
        << k.name << "\n"
        << s;
    EXPECT_FALSE(c.report.has("ppt.fill")) << k.name;
  }
}

// A group flagged as a table: its cell rectangles become a grid, a cell over two columns spans
// them, a level line between the rows borders the cells on both sides, and a slanted line is
// reported.
TEST(PptConvert, TableGroupBecomesATable) {
  auto anchor = [](int16_t left, int16_t top, int16_t right, int16_t bottom) {
    Rec a;
    for (int16_t v : {top, left, right, bottom}) test::le(a, uint16_t(v), 2);
    return a;
  };
  auto cell = [&](uint32_t spid, Rec place, const std::u16string& text) {
    Rec chars;
    for (char16_t c : text) test::le(chars, c, 2);
    return test::box(
        0xF004,
        {test::rec(0xF00A, test::u32s({spid, 0xA02}), 1, 2), test::rec(0xF010, place),
         test::box(0xF00D, {test::rec(0x0F9F, test::u32s({4})), test::rec(0x0FA0, chars)})});
  };
  Rec opt;
  test::le(opt, 0x039F, 2), test::le(opt, 1, 4);
  Rec table =
      test::box(0xF003, {test::box(0xF004, {test::rec(0xF009, test::u32s({0, 0, 1000, 400}), 0, 1),
                                            test::rec(0xF00A, test::u32s({3000, 0x201}), 0, 2),
                                            test::rec(0xF00B, opt, 1, 3),
                                            test::rec(0xF010, anchor(0, 0, 1000, 400))}),
                         cell(3001, anchor(0, 0, 1000, 200), u"Heading"),
                         cell(3002, anchor(0, 200, 400, 400), u"Left"),
                         cell(3003, anchor(400, 200, 1000, 400), u"Right"),
                         test::box(0xF004, {test::rec(0xF00A, test::u32s({3004, 0xA00}), 20, 2),
                                            test::rec(0xF010, anchor(0, 200, 1000, 200))}),
                         test::box(0xF004, {test::rec(0xF00A, test::u32s({3005, 0xA00}), 20, 2),
                                            test::rec(0xF010, anchor(0, 0, 1000, 400))})});
  auto c = run(test::build_ppt({{table}}));
  ASSERT_TRUE(c.error.empty()) << c.error;
  std::string s = part(c.bytes, "ppt/slides/slide1.xml");
  // 400 and 600 master units wide, 200 high: EMU at 1587.5 each.
  const char* expected[] = {
      "<a:tblGrid><a:gridCol w=\"635000\"/><a:gridCol w=\"952500\"/></a:tblGrid><a:tr "
      "h=\"317500\"><a:tc gridSpan=\"2\">",
      "<a:t>Heading</a:t>",
      "<a:tcPr><a:lnB w=\"9525\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:lnB>",
      "<a:tc hMerge=\"1\">",
      "<a:t>Left</a:t>",
      "<a:tcPr><a:lnT w=\"9525\">",
      "<a:t>Right</a:t>",
      "<a:tcPr><a:lnT w=\"9525\">",
  };
  size_t at = 0;
  for (const char* e : expected) {
    size_t found = s.find(e, at);
    EXPECT_NE(found, std::string::npos) << e << "\n" << s;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(s.find("<p:grpSp>"), std::string::npos);
  EXPECT_TRUE(c.report.has("ppt.table"));
}

}  // namespace
}  // namespace kavu::legacy
