// Pictures and charts moved, resized and deleted: their anchors rewritten in the drawing part as
// the anchor's kind asks, everything else in the part kept byte for byte.
#include <gtest/gtest.h>

#include "sheet/object_edit.hpp"

namespace {

using namespace kavu;

// Checks that moving, resizing and deleting drawing objects rewrites only the object touched. The
// drawing part is built from string pieces: an anchor of each kind and an AlternateContent around
// two anchors. place_object and remove_objects take objects by their position in this part. The
// expected output is the same part with just one object's text swapped, so any other change fails
// the byte comparison. The tests also cover a chart frame's own transform and the inputs each call
// refuses.
const std::string kHead =
    "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
// Writes a from or to marker as column, column offset, row and row offset, in that order, matching
// the ObjectPlace fields they are compared with.
std::string point(const char* tag, int c, int co, int r, int ro) {
  return std::string("<xdr:") + tag + "><xdr:col>" + std::to_string(c) + "</xdr:col><xdr:colOff>" +
         std::to_string(co) + "</xdr:colOff><xdr:row>" + std::to_string(r) +
         "</xdr:row><xdr:rowOff>" + std::to_string(ro) + "</xdr:rowOff></xdr:" + tag + ">";
}
const std::string kPic =
    "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"P\"/></xdr:nvPicPr><xdr:spPr><a:xfrm><a:off "
    "x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm></xdr:spPr></xdr:pic><xdr:clientData/>";
// Object 0. editAs is set here so the test can show it survives the move.
const std::string kTwo = "<xdr:twoCellAnchor editAs=\"oneCell\">" + point("from", 1, 0, 5, 0) +
                         point("to", 3, 0, 9, 0) + kPic + "</xdr:twoCellAnchor>";
// Object 1: a from marker and an extent, with no to marker.
const std::string kOne = "<xdr:oneCellAnchor>" + point("from", 1, 0, 12, 0) +
                         "<xdr:ext cx=\"1219200\" cy=\"381000\"/>" + kPic + "</xdr:oneCellAnchor>";
// Object 2. Its shape has no xfrm, so only pos and ext can change.
const std::string kAbs =
    "<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"10\" cy=\"10\"/><xdr:sp/>"
    "<xdr:clientData/></xdr:absoluteAnchor>";
// Object 3. The Choice and the Fallback each hold an anchor, yet both together count as one
// object.
const std::string kAlt =
    "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
    "<mc:Choice Requires=\"a14\"><xdr:twoCellAnchor>" +
    point("from", 0, 0, 0, 0) + point("to", 1, 0, 1, 0) +
    "<xdr:sp/></xdr:twoCellAnchor></mc:Choice><mc:Fallback><xdr:twoCellAnchor>" +
    point("from", 0, 0, 0, 0) + point("to", 1, 0, 1, 0) +
    "<xdr:sp/></xdr:twoCellAnchor></mc:Fallback></mc:AlternateContent>";
// Object order in the part sets the indexes used below: 0 two-cell, 1 one-cell, 2 absolute, 3
// alternate content.
const std::string kDrawing = kHead + kTwo + kOne + kAbs + kAlt + "</xdr:wsDr>";

TEST(SheetObjectEdit, EachAnchorKindTakesItsOwnPlace) {
  const sheet::ObjectPlace to{.col = 4,
                              .row = 7,
                              .col2 = 6,
                              .row2 = 20,
                              .col_off = 95250,
                              .row_off = 0,
                              .col2_off = 19050,
                              .row2_off = 9525,
                              .x = 2000000,
                              .y = 1300000,
                              .cx = 1500000,
                              .cy = 2500000};
  struct Case {
    int index;
    std::string before, after;
  };
  const std::string xfrm =
      "<a:xfrm><a:off x=\"2000000\" y=\"1300000\"/><a:ext cx=\"1500000\" cy=\"2500000\"/></a:xfrm>";
  // Gives kPic with its a:xfrm element swapped for p. The length runs from the start of <a:xfrm>
  // to the end of </a:xfrm>, whose 9 characters are added to where it was found.
  auto pic = [&](const std::string& p) {
    std::string s = kPic;
    return s.replace(s.find("<a:xfrm>"), s.find("</a:xfrm>") + 9 - s.find("<a:xfrm>"), p);
  };
  const Case cases[] = {
      // Two cells: from and to; editAs kept.
      {0, kTwo,
       "<xdr:twoCellAnchor editAs=\"oneCell\">" + point("from", 4, 95250, 7, 0) +
           point("to", 6, 19050, 20, 9525) + pic(xfrm) + "</xdr:twoCellAnchor>"},
      // One cell: from and the extent, no to.
      {1, kOne,
       "<xdr:oneCellAnchor>" + point("from", 4, 95250, 7, 0) +
           "<xdr:ext cx=\"1500000\" cy=\"2500000\"/>" + pic(xfrm) + "</xdr:oneCellAnchor>"},
      // Absolute: position and extent.
      {2, kAbs,
       "<xdr:absoluteAnchor><xdr:pos x=\"2000000\" y=\"1300000\"/><xdr:ext cx=\"1500000\" "
       "cy=\"2500000\"/><xdr:sp/><xdr:clientData/></xdr:absoluteAnchor>"},
  };
  for (const auto& c : cases) {
    // Each case starts again from the untouched kDrawing, so one case's edits cannot leak into the
    // next.
    auto got = sheet::place_object(kDrawing, c.index, to);
    ASSERT_TRUE(got) << got.message();
    std::string want = kDrawing;
    // The expected text changes only this object's anchor, so the equality check proves every
    // other byte stays as it was.
    want.replace(want.find(c.before), c.before.size(), c.after);
    EXPECT_EQ(*got, want) << c.index;
  }
  // An AlternateContent moves in every branch, counted as one object.
  auto alt = sheet::place_object(kDrawing, 3, to);
  ASSERT_TRUE(alt);
  // No from marker at (0,0,0,0) remains, so the anchors in both branches were moved, not just the
  // first.
  EXPECT_EQ(alt->find(point("from", 0, 0, 0, 0)), std::string::npos);
  EXPECT_NE(
      alt->find(point("to", 6, 19050, 20, 9525) + "<xdr:sp/></xdr:twoCellAnchor></mc:Choice>"),
      std::string::npos);
  EXPECT_NE(
      alt->find(point("to", 6, 19050, 20, 9525) + "<xdr:sp/></xdr:twoCellAnchor></mc:Fallback>"),
      std::string::npos);
  // A chart's frame carries its own transform (xdr:xfrm), which moves with its anchor.
  const std::string chart =
      kHead + "<xdr:twoCellAnchor>" + point("from", 5, 0, 1, 0) + point("to", 11, 0, 16, 0) +
      "<xdr:graphicFrame macro=\"\"><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" "
      "cy=\"0\"/></xdr:xfrm><a:graphic/></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor></"
      "xdr:wsDr>";
  auto moved = sheet::place_object(chart, 0, to);
  ASSERT_TRUE(moved);
  EXPECT_NE(moved->find(
                point("from", 4, 95250, 7, 0) + point("to", 6, 19050, 20, 9525) +
                "<xdr:graphicFrame macro=\"\"><xdr:xfrm><a:off x=\"2000000\" y=\"1300000\"/><a:ext "
                "cx=\"1500000\" cy=\"2500000\"/></xdr:xfrm>"),
            std::string::npos)
      << *moved;
  // Refused: no such object, a point before its start, a negative offset.
  EXPECT_FALSE(sheet::place_object(kDrawing, 4, to));
  // to's col2 of 4 lies before its col of 5, so the end point would come before the start.
  EXPECT_FALSE(sheet::place_object(kDrawing, 0, {.col = 5, .col2 = 4}));
  EXPECT_FALSE(sheet::place_object(kDrawing, 0, {.col_off = -1}));
}

TEST(SheetObjectEdit, DeletedObjectsLeaveTheRestAsTheyWere) {
  // Index 1 appears twice and is removed once. The result keeps objects 0 and 2 in their first
  // order, with nothing else between them.
  auto got = sheet::remove_objects(kDrawing, "1 3 1");
  ASSERT_TRUE(got) << got.message();
  EXPECT_EQ(*got, kHead + kTwo + kAbs + "</xdr:wsDr>");
  // Removing every object leaves the wsDr root element, still open and closed.
  got = sheet::remove_objects(kDrawing, "0 1 2 3");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, kHead + "</xdr:wsDr>");
  // Index 4 is past the last of the four objects.
  EXPECT_FALSE(sheet::remove_objects(kDrawing, "4"));
  EXPECT_FALSE(
      sheet::remove_objects(kHead + "<xdr:twoCellAnchor><xdr:from>", "0"));  // never closed
}

}  // namespace
