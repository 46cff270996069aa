// The scratch area: names from headers, Base64, the cleaned names and the
// guarded read.
#include <unistd.h>

#include "command_app.hpp"
#include "core/payload.hpp"
#include "core/temp_files.hpp"

using namespace testing_support;

namespace {

class TempFiles : public CommandApp {
 protected:
  // Sends the content as a byte body, with the name in "x-name" when one is given. Returns the
  // path text the command answers.
  std::string write_temp(std::string_view content, std::optional<std::string> x_name) {
    std::map<std::string, std::string> headers;
    if (x_name) headers["x-name"] = *x_name;
    return json_of(call("write_temp", bytes_of(content), headers)).get<std::string>();
  }
};

TEST_F(TempFiles, WriteTempNamesTheFileFromItsHeader) {
  struct Case {
    std::optional<std::string> header;
    std::string name;
  };
  // Valid percent-encoded UTF-8 is decoded, while "%ZZ" and "%2" are not escapes and stay as
  // written. Escapes that decode to invalid UTF-8, raw non-ASCII bytes and an empty header all
  // fall back to "document". A decoded '/' and a tab become '_'.
  const Case cases[] = {
      {std::nullopt, "document"}, {"%ED%95%9C%EA%B8%80.hwp", "한글.hwp"},
      {"%ZZ.txt", "%ZZ.txt"},     {"%FF", "document"},
      {"%E1%84", "document"},     {"caf\xC3\xA9.txt", "document"},
      {"a%2Fb.txt", "a_b.txt"},   {"a+b%2.txt", "a+b%2.txt"},
      {"tab\there", "tab_here"},  {"", "document"},
  };
  for (const auto& c : cases) {
    const fs::path path = write_temp("bytes", c.header);
    EXPECT_EQ(path.filename(), c.name) << c.header.value_or("(none)");
    // Each file sits one folder below cache()/out.
    EXPECT_EQ(path.parent_path().parent_path(), cache() / "out");
    EXPECT_EQ(read_file(path), "bytes");
  }
}

TEST_F(TempFiles, WriteTempNeedsARawBody) {
  // A JSON body is refused by write_temp and note_write alike.
  EXPECT_EQ(error_of(call("write_temp", fw::Json{{"x", 1}})), "바이트 본문이 필요합니다");
  EXPECT_EQ(error_of(call("note_write", fw::Json::object())), "바이트 본문이 필요합니다");
}

TEST(TempNames, CleaningTable) {
  // Reserved characters become '_'. Outer spaces are trimmed and then leading dots, so the space
  // after the dot in ". a.txt" stays. All-dot and all-space names become "document", while tabs
  // are replaced rather than trimmed. Length is capped at 120, so 200 'x' become 120.
  const std::pair<std::string, std::string> cases[] = {
      {"a/b:c?.docx", "a_b_c_.docx"},
      {"  ..report.pdf  ", "report.pdf"},
      {"...", "document"},
      {"   ", "document"},
      {"\t\t", "__"},
      {". a.txt", " a.txt"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},
      {"a\xC2\x85"
       "b",
       "a_b"},
      {"<>|\"*\\", "______"},
      {std::string(200, 'x'), std::string(120, 'x')},
  };
  for (const auto& [name, cleaned] : cases) EXPECT_EQ(kavu::clean_temp_name(name), cleaned) << name;
  std::string hangul;
  for (int i = 0; i < 130; ++i) hangul += "한";
  // Each of the 130 syllables takes 3 bytes in UTF-8. The cap keeps 120 of them, which is 360
  // bytes.
  EXPECT_EQ(kavu::clean_temp_name(hangul).size(), 360u) << "120 scalar values, not bytes";
}

TEST_F(TempFiles, WriteTempB64DecodesOrRejectsWithTheDecodersText) {
  const std::string path =
      json_of(call("write_temp_b64", fw::Json{{"name", "a.txt"}, {"data", "aGVsbG8="}}));
  EXPECT_EQ(read_file(path), "hello");
  // Each failure answers with the decoder's own text, with offsets counted from 0. Padding is
  // required, length must fit, the last symbol must not carry stray bits, and '=' is refused
  // before the end.
  const std::pair<std::string, std::string> bad[] = {
      {"aGV!bG8=", "Invalid symbol 33, offset 3."},
      {"aGVsbG8", "Invalid padding"},
      {"aGVsb", "Invalid input length: 5"},
      {"aGVsbG9=", "Invalid last symbol 57, offset 6."},
      {"aG=sbG8=", "Invalid symbol 61, offset 2."},
      {"a===", "Invalid symbol 61, offset 1."},
  };
  for (const auto& [data, text] : bad)
    EXPECT_EQ(error_of(call("write_temp_b64", fw::Json{{"name", "x"}, {"data", data}})), text);
}

TEST(Base64, RoundTripsEveryLength) {
  // Covers outputs of 0 to 3 bytes and both padding forms. "+/" shows that the standard alphabet
  // is used.
  EXPECT_EQ(kavu::base64_decode("").value(), fw::Bytes{});
  EXPECT_EQ(kavu::base64_decode("AA==").value(), (fw::Bytes{0}));
  EXPECT_EQ(kavu::base64_decode("AAE=").value(), (fw::Bytes{0, 1}));
  EXPECT_EQ(kavu::base64_decode("AAEC").value(), (fw::Bytes{0, 1, 2}));
  EXPECT_EQ(kavu::base64_decode("+/+/").value(), (fw::Bytes{0xFB, 0xFF, 0xBF}));
}

TEST_F(TempFiles, ReadTempReadsOnlyTheCacheAndGrantedFiles) {
  const std::string written = write_temp("scratch", "s.txt");
  EXPECT_EQ(bytes_text(call("read_temp", fw::Json{{"path", written}})), "scratch");

  const fs::path outside = root() / "docs" / "report.txt";
  write_file(outside, "report");
  EXPECT_EQ(error_of(call("read_temp", fw::Json{{"path", outside.string()}})),
            "앱 임시 폴더 밖의 파일은 읽지 않습니다");
  // A folder that only shares the cache folder's name as a prefix.
  const fs::path sibling = cache().string() + "x/f.txt";
  write_file(sibling, "x");
  EXPECT_EQ(error_of(call("read_temp", fw::Json{{"path", sibling.string()}})),
            "앱 임시 폴더 밖의 파일은 읽지 않습니다");
  // Escaping the cache folder through ".." or a link is judged by the target.
  const std::string dotted =
      (cache() / "out" / ".." / ".." / ".." / "docs" / "report.txt").string();
  EXPECT_EQ(error_of(call("read_temp", fw::Json{{"path", dotted}})),
            "앱 임시 폴더 밖의 파일은 읽지 않습니다");
  fs::create_symlink(outside, cache() / "link.txt");
  EXPECT_EQ(error_of(call("read_temp", fw::Json{{"path", (cache() / "link.txt").string()}})),
            "앱 임시 폴더 밖의 파일은 읽지 않습니다");

  // Once imported, the file is readable under any of its names.
  ASSERT_TRUE(native("import_uri", {{"uri", outside.string()}}).ok);
  fs::create_symlink(outside.parent_path(), root() / "alias");
  for (const std::string& path : {outside.string(), (root() / "alias" / "report.txt").string(),
                                  (root() / "docs" / ".." / "docs" / "report.txt").string()})
    EXPECT_EQ(bytes_text(call("read_temp", fw::Json{{"path", path}})), "report") << path;
}

TEST_F(TempFiles, ReadTempFailuresCarryTheSystemsText) {
  write_temp("x", "x");
  // The missing file gives the system's not-found text rather than the outside-the-cache refusal.
  EXPECT_EQ(error_of(call("read_temp", fw::Json{{"path", (root() / "missing").string()}})),
            "No such file or directory (os error 2)");
  EXPECT_EQ(error_of(call("read_temp", fw::Json{{"path", cache().string()}})),
            "Is a directory (os error 21)");
  // A path with an embedded NUL is refused with its own text.
  EXPECT_EQ(
      error_of(call("read_temp", fw::Json{{"path", cache().string() + std::string("\0/x", 3)}})),
      "file name contained an unexpected NUL byte");
}

TEST_F(TempFiles, ReadTempFailsWhileTheCacheFolderIsMissing) {
  const fs::path outside = root() / "f.txt";
  write_file(outside, "f");
  // With no cache folder, even an existing outside file gets not-found instead of the outside
  // refusal.
  EXPECT_EQ(error_of(call("read_temp", fw::Json{{"path", outside.string()}})),
            "No such file or directory (os error 2)");
}

}  // namespace
