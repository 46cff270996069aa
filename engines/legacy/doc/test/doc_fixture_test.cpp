// Word 97-2003 files saved by another writer of the format (made by
// scripts/legacy-doc-fixtures.py): tracked changes and text boxes, and what the converted document
// reads as with every change accepted and with every change rejected. The expected texts are
// LibreOffice's reading of the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "core/zip.hpp"
#include "legacy/converter.hpp"
#include "legacy/doc/test/package_check.h"

namespace kavu::legacy {
namespace {

std::string converted_document(const char* name) {
  std::ifstream f(std::filesystem::path(KAVU_FIXTURE_DIR) / name, std::ios::binary);
  core::Bytes bytes{std::istreambuf_iterator<char>(f), {}};
  EXPECT_FALSE(bytes.empty()) << name;
  auto c = convert(bytes, Options{Mode::kBestEffort, name});
  EXPECT_TRUE(c.error.empty()) << name << ": " << c.error;
  auto zip = core::ZipReader::open(c.bytes);
  if (!zip) return {};
  test::expect_xml_parts_parse(*zip, name);
  auto doc = zip->read("word/document.xml");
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

TEST(DocFixture, TrackedChangesStayTracked) {
  std::string doc = converted_document("tracked-changes.doc");
  EXPECT_EQ(view(doc, true),
            "Kept start inserted words kept end.|Second paragraph new text.|Joined with the next.|"
            "Cell added| cell|Third unchanged.|");
  EXPECT_EQ(view(doc, false),
            "Kept start deleted words kept end.|Second paragraph gone text.|Joined |with the next.|"
            "Cell |Removed cell|Third unchanged.|");
  // Who made each change and when, from the file's author table and its DTTMs.
  const char* marks[] = {
      "<w:ins w:id=\"1\" w:author=\"Ann Author\" w:date=\"2024-03-01T10:00:00Z\">",
      "<w:del w:id=\"2\" w:author=\"Bob Builder\" w:date=\"2024-03-02T11:30:00Z\"><w:r>"
      "<w:delText xml:space=\"preserve\">deleted words </w:delText>",
      "<w:rPr><w:del w:id=\"5\" w:author=\"Bob Builder\" w:date=\"2024-03-02T11:30:00Z\"/></w:rPr>",
  };
  for (const char* m : marks) EXPECT_NE(doc.find(m), std::string::npos) << m;
}

}  // namespace
}  // namespace kavu::legacy
