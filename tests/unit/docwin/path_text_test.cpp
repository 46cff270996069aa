#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "docwin/path_text.hpp"

namespace {

namespace fs = std::filesystem;
using kavu::normalize_path;
using kavu::unicode_lower;
using kavu::utf8_lossy;

TEST(PathText, LowerCasesWithTheFullUnicodeMapping) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/TMP/New.DOCX", "/tmp/new.docx"},
      {"ÀÉÎ ÕÜ", "àéî õü"},
      {"ΟΔΟΣ", "οδος"},                  // final sigma at the end of a word
      {"ΟΔΟΣ ΣΑ", "οδος σα"},            // and before a space; not at a word's start
      {"ΟΔΟΣ.TXT", "οδοσ.txt"},          // a dot is inside a word: not final
      {"/Σ.PDF", "/σ.pdf"},              // no cased letter before: not final
      {"İSTANBUL", "i\xCC\x87stanbul"},  // capital I with dot grows to two characters
      {"ǅ", "ǆ"},                        // title case
      {"ДОКУМЕНТ", "документ"},
      {"한글 문서", "한글 문서"},
      {"a\xE1\x84z", "a\xEF\xBF\xBDz"},  // invalid bytes become U+FFFD first
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.in), c.out) << c.in;
}

TEST(PathText, ReplacesEachMaximalInvalidSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(utf8_lossy("plain"), "plain");
  EXPECT_EQ(utf8_lossy("\xE1\x84"), fffd);  // one truncated sequence, one replacement
  EXPECT_EQ(utf8_lossy("\xFF\xFE"), fffd + fffd);
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), fffd + fffd + fffd);  // surrogates are not UTF-8
  EXPECT_EQ(utf8_lossy("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

TEST(PathText, NormalisesThroughLinksAndCase) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("normalize-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Real");
  std::ofstream(dir / "Real" / "Report.DOCX") << "x";
  fs::create_directory_symlink(dir / "Real", dir / "Link");
  const std::string canonical = fs::canonical(dir).string();
  const std::string expected = unicode_lower(canonical + "/Real/Report.DOCX");

  EXPECT_EQ(normalize_path((dir / "Real" / "Report.DOCX").string()), expected);
  EXPECT_EQ(normalize_path((dir / "Link" / "." / "Report.DOCX").string()), expected);
  EXPECT_EQ(normalize_path((dir / "Link" / ".." / "Real" / "Report.DOCX").string()), expected);
  // Missing files and addresses are compared as given, lower-cased.
  EXPECT_EQ(normalize_path("/Tmp/Missing-Kavu/New.DOCX"), "/tmp/missing-kavu/new.docx");
  EXPECT_EQ(normalize_path("file:///Tmp/A.PDF"), "file:///tmp/a.pdf");
  EXPECT_EQ(normalize_path(""), "");
  EXPECT_EQ(normalize_path(std::string("/tmp\0/X", 7)), std::string("/tmp\0/x", 7));

  // A name that is not UTF-8 is compared with U+FFFD in its place.
  std::ofstream(dir / "bad\xFF.txt") << "x";
  EXPECT_EQ(normalize_path((dir / "bad\xFF.txt").string()),
            unicode_lower(canonical) + "/bad\xEF\xBF\xBD.txt");
  fs::remove_all(dir);
}

}  // namespace
