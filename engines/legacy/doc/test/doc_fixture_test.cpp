// Word 97-2003 files saved by another writer of the format (made by
// scripts/legacy-doc-fixtures.py): tracked changes, and text boxes in the body and in a header;
// what the converted document reads as with every change accepted and with every change
// rejected. The expected texts are LibreOffice's reading of the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/zip.hpp"
#include "legacy/converter.hpp"
#include "legacy/doc/test/package_check.h"

namespace kavu::legacy {
namespace {

std::string converted_part(const char* name, const char* part) {
  std::ifstream f(std::filesystem::path(KAVU_FIXTURE_DIR) / name, std::ios::binary);
  core::Bytes bytes{std::istreambuf_iterator<char>(f), {}};
  EXPECT_FALSE(bytes.empty()) << name;
  auto c = convert(bytes, Options{Mode::kBestEffort, name});
  EXPECT_TRUE(c.error.empty()) << name << ": " << c.error;
  auto zip = core::ZipReader::open(c.bytes);
  if (!zip) return {};
  test::expect_xml_parts_parse(*zip, name);
  auto doc = zip->read(part);
  return doc ? core::to_string(*doc) : std::string();
}

// The text of the document with its w:del (accept) or w:ins (reject) elements left out;
// paragraphs end in "|", and a deleted paragraph mark joins its paragraph to the next on accept.
std::string view(std::string xml, bool accept) {
  if (accept) {
    xml = std::regex_replace(xml, std::regex("<w:del [^>/]*>.*?</w:del>"), "");
    xml = std::regex_replace(xml, std::regex("<w:rPr><w:del [^>]*/></w:rPr>(.*?)</w:p>"), "$1");
  } else {
    xml = std::regex_replace(xml, std::regex("<w:ins [^>/]*>.*?</w:ins>"), "");
  }
  std::string out;
  std::regex piece("<w:(?:t|delText)(?: [^>]*)?>([^<]*)<|</w:p>");
  for (std::sregex_iterator it(xml.begin(), xml.end(), piece), end; it != end; ++it)
    out += (*it)[1].matched ? (*it)[1].str() : "|";
  return out;
}

TEST(DocFixture, ReadsAsTheOriginalAcceptedAndRejected) {
  struct Case {
    const char* file;
    const char* part;
    const char* accepted;
    const char* rejected;
    std::vector<const char*> markup;  // in the part, as written
  };
  const Case cases[] = {
      {"tracked-changes.doc",
       "word/document.xml",
       "Kept start inserted words kept end.|Second paragraph new text.|Joined with the next.|"
       "Cell added| cell|Third unchanged.|",
       "Kept start deleted words kept end.|Second paragraph gone text.|Joined |with the next.|"
       "Cell |Removed cell|Third unchanged.|",
       // Who made each change and when, from the file's author table and its DTTMs.
       {"<w:ins w:id=\"1\" w:author=\"Ann Author\" w:date=\"2024-03-01T10:00:00Z\">",
        "<w:del w:id=\"2\" w:author=\"Bob Builder\" w:date=\"2024-03-02T11:30:00Z\"><w:r>"
        "<w:delText xml:space=\"preserve\">deleted words </w:delText>",
        "<w:rPr><w:del w:id=\"5\" w:author=\"Bob Builder\" w:date=\"2024-03-02T11:30:00Z\"/>"
        "</w:rPr>"}},
      // The box's paragraphs sit in a shape anchored at the start of the paragraph holding it.
      {"text-box.doc",
       "word/document.xml",
       "Before the box.|Boxed first line|Boxed second line|Anchor here after anchor.|After the "
       "box.|",
       "Before the box.|Boxed first line|Boxed second line|Anchor here after anchor.|After the "
       "box.|",
       {"<w:r><w:drawing><wp:anchor ",
        "<wp:positionH relativeFrom=\"column\"><wp:posOffset>1917065</wp:posOffset>",
        "<wp:extent cx=\"2285365\" cy=\"913765\"/>",
        "<w:txbxContent><w:p><w:pPr><w:pStyle w:val=\"FrameContents\"/>",
        "<w:rPr><w:b/><w:bCs/></w:rPr><w:t xml:space=\"preserve\">second</w:t></w:r><w:r><w:t "
        "xml:space=\"preserve\"> line</w:t></w:r></w:p></w:txbxContent>"}},
      {"header-text-box.doc",
       "word/header1.xml",
       "Header box text|Header line ||",
       "Header box text|Header line ||",
       {"<w:pStyle w:val=\"Header\"/><w:jc w:val=\"left\"/></w:pPr><w:r><w:drawing><wp:anchor ",
        "<w:txbxContent><w:p>"}},
  };
  for (const Case& k : cases) {
    std::string doc = converted_part(k.file, k.part);
    EXPECT_EQ(view(doc, true), k.accepted) << k.file;
    EXPECT_EQ(view(doc, false), k.rejected) << k.file;
    for (const char* m : k.markup) EXPECT_NE(doc.find(m), std::string::npos) << k.file << ": " << m;
  }
}

// A change of formatting alone keeps the new formatting and says so; the text is not a change.
TEST(DocFixture, FormattingChangeIsReported) {
  std::ifstream f(std::filesystem::path(KAVU_FIXTURE_DIR) / "format-change.doc", std::ios::binary);
  core::Bytes bytes{std::istreambuf_iterator<char>(f), {}};
  auto c = convert(bytes, Options{Mode::kBestEffort, "format-change.doc"});
  ASSERT_TRUE(c.error.empty()) << c.error;
  EXPECT_TRUE(c.report.has("doc.format-change"));
  auto zip = core::ZipReader::open(c.bytes);
  ASSERT_TRUE(zip);
  std::string doc = core::to_string(*zip->read("word/document.xml"));
  EXPECT_NE(doc.find("<w:b/><w:bCs/></w:rPr><w:t xml:space=\"preserve\">bolded"), std::string::npos)
      << doc;
  EXPECT_EQ(view(doc, true), view(doc, false));
}

}  // namespace
}  // namespace kavu::legacy
