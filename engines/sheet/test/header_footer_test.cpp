// Headers, footers and manual page breaks read for printing.
#include <gtest/gtest.h>

#include "sheet/header_footer.hpp"

namespace {

using namespace kavu;

// Runs the print-extras reader over a worksheet fragment and checks what it keeps. read wraps the
// XML in a worksheet element and walks the reader's events. It hands each start element that
// is_print_extra accepts to read_print_extra, and every call fills the same PrintExtras. The test
// then checks the header and footer texts and the sorted manual breaks. It also checks their JSON
// form and that an element cut off before its end is refused.
sheet::PrintExtras read(const std::string& xml) {
  sheet::PrintExtras out;
  const std::string doc = "<worksheet>" + xml + "</worksheet>";  // the reader keeps a view of it
  core::XmlReader r(doc);
  while (true) {
    auto e = r.next();
    // A missing event from next() ends the loop just as the end of input does. Elements that
    // is_print_extra does not accept, such as drawing, are passed over.
    if (!e || *e == core::XmlReader::Event::kEof) break;
    if (*e == core::XmlReader::Event::kStart && sheet::is_print_extra(r.local())) {
      auto s = sheet::read_print_extra(r, out);
      // Each accepted element must read without error; the message says why one failed.
      EXPECT_TRUE(s) << s.message();
    }
  }
  return out;
}

TEST(SheetPrintExtras, HeadersFootersAndManualBreaks) {
  auto x = read(
      "<headerFooter differentOddEven=\"1\" differentFirst=\"true\" scaleWithDoc=\"0\">"
      "<oddHeader>&amp;L&amp;\"Arial,Bold\"Q1&amp;C&amp;A&amp;R&amp;P / &amp;N</oddHeader>"
      "<oddFooter>&amp;C&amp;D &amp;T</oddFooter><evenHeader>&amp;Leven</evenHeader>"
      "<firstFooter>&amp;Cfirst</firstFooter></headerFooter>"
      "<rowBreaks count=\"3\" manualBreakCount=\"2\"><brk id=\"40\" max=\"16383\" man=\"1\"/>"
      "<brk id=\"20\" max=\"16383\" man=\"true\"/><brk id=\"30\" max=\"16383\"/></rowBreaks>"
      "<colBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"5\" max=\"1048575\" man=\"1\"/>"
      "<brk id=\"99999\" man=\"1\"/></colBreaks><drawing/>");
  const auto& hf = x.header_footer;
  EXPECT_EQ(hf.odd_header, "&L&\"Arial,Bold\"Q1&C&A&R&P / &N");
  EXPECT_EQ(hf.odd_footer, "&C&D &T");
  EXPECT_EQ(hf.even_header, "&Leven");
  EXPECT_EQ(hf.first_footer, "&Cfirst");
  // The two flags are written as "1" and as "true", so both spellings must read as true.
  EXPECT_TRUE(hf.different_odd_even && hf.different_first);
  // Breaks sorted; an automatic one and one past the last column left out.
  EXPECT_EQ(x.row_breaks, (std::vector<std::int32_t>{20, 40}));
  EXPECT_EQ(x.col_breaks, (std::vector<std::int32_t>{5}));
  std::string json;
  sheet::print_extras_json(json, x);
  // In the JSON, the &amp; entities come out as plain &, and the quotes around the font name are
  // escaped as \".
  EXPECT_NE(json.find("\"oddHeader\":\"&L&\\\"Arial,Bold\\\"Q1&C&A&R&P / &N\""), std::string::npos)
      << json;
  EXPECT_NE(json.find("\"rowBreaks\":[20,40],\"colBreaks\":[5]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"differentOddEven\":true,\"differentFirst\":true"), std::string::npos)
      << json;
  // A part cut off inside the element is refused.
  sheet::PrintExtras cut;
  core::XmlReader r("<headerFooter><oddHeader>x");
  // This first next() puts the reader on the headerFooter start element, which is where read also
  // calls read_print_extra.
  ASSERT_TRUE(r.next());
  EXPECT_FALSE(sheet::read_print_extra(r, cut));
}

}  // namespace
