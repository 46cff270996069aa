// The notes store: note paths, writes through a temporary file, listing and
// removal.
#include "core/notes.hpp"
#include "command_app.hpp"

using namespace testing_support;

namespace {

// Fixture that drives the note commands through CommandApp and checks the results against the
// files under the store folder.
class Notes : public CommandApp {
 protected:
  // The store folder. The tests read and plant files here directly, so they can check what the
  // commands did without going through them.
  fs::path notes() const { return data() / "notes"; }
  // JSON form of a write: the path and the text both travel in the body.
  fw::Responder::Outcome write_text(const std::string& path, const std::string& text) {
    return call("note_write_text", fw::Json{{"path", path}, {"text", text}});
  }
  // Byte-body form of a write: the path travels in the "x-path" header. Passing nullopt leaves the
  // header out, so the missing-header error can be reached.
  fw::Responder::Outcome write_bytes(std::optional<std::string> x_path, std::string_view bytes) {
    std::map<std::string, std::string> headers;
    if (x_path) headers["x-path"] = *x_path;
    return call("note_write", bytes_of(bytes), headers);
  }
};

TEST_F(Notes, PathsAreCheckedPartByPart) {
  const std::string part80(80, 'a');
  const std::string part81(81, 'a');
  // Accepted cases show that doubled, leading and trailing slashes add no parts, that "..." and a
  // leading dot are plain names, and that 80 characters per part is the limit. Refused cases cover
  // "..", ".", 81 characters, a space, non-ASCII letters, a backslash, a colon and an embedded
  // NUL.
  const std::pair<std::string, bool> cases[] = {
      {"books//x.json", true}, {"/books/x.json", true}, {"books/x.json/", true},
      {"a/.../b", true},       {".hidden", true},       {part80, true},
      {"a/../b", false},       {"a/./b", false},        {"..", false},
      {part81, false},         {"my note.json", false}, {"노트.json", false},
      {"a\\b", false},         {"a:b", false},          {std::string("a\0b", 3), false},
  };
  for (const auto& [path, ok] : cases) {
    auto outcome = write_text(path, "t");
    // Printing the path and the error lets a failing row identify itself.
    EXPECT_EQ(outcome.ok, ok) << path << " " << outcome.error;
    if (!ok) {
      // The refusal text ends with the path exactly as it was sent.
      EXPECT_EQ(outcome.error, "노트 경로가 올바르지 않습니다: " + path);
    }
  }
  // All three accepted spellings of books/x.json wrote to this one file.
  EXPECT_EQ(read_file(notes() / "books" / "x.json"), "t");
  // "a/../b" was refused, so nothing was resolved to a file beside the store.
  EXPECT_FALSE(fs::exists(data() / "b"));
}

TEST_F(Notes, WritesReadsAndLists) {
  ASSERT_TRUE(write_bytes("books/b1/page.pdf", "%PDF").ok);
  // An empty path lists the store root. Only the top entry appears, not the nested folders.
  EXPECT_EQ(json_of(call("note_list", fw::Json{{"path", ""}})), fw::Json{"books"});
  EXPECT_EQ(json_of(call("note_list", fw::Json{{"path", "books"}})), fw::Json{"b1"});
  EXPECT_EQ(bytes_text(call("note_read", fw::Json{{"path", "books/b1/page.pdf"}})), "%PDF");
  // The header is percent-decoded to books/b1/page.pdf, so this write replaces the file made
  // earlier in the test.
  ASSERT_TRUE(write_bytes("books%2Fb1%2Fpage.pdf", "v2").ok) << "x-path is percent-decoded";
  EXPECT_EQ(read_file(notes() / "books" / "b1" / "page.pdf"), "v2");
  ASSERT_TRUE(call("note_write_b64", fw::Json{{"path", "b.json"}, {"data", "e30="}}).ok);
  EXPECT_EQ(json_of(call("note_read_text", fw::Json{{"path", "b.json"}})), "{}");
  // These files are planted without the commands. ".a.json.tmp" has the shape of a temporary file
  // and must not show up in the listing.
  for (const char* name : {"A.json", "a.json", ".a.json.tmp"}) write_file(notes() / name, "x");
  // "/" lists the root just as "" does. The expected order has uppercase before lowercase, which
  // matches byte-wise sorting.
  EXPECT_EQ(json_of(call("note_list", fw::Json{{"path", "/"}})),
            (fw::Json{"A.json", "a.json", "b.json", "books"}));
  // A folder that does not exist and a path that names a file both list as an empty array, not as
  // an error.
  EXPECT_EQ(json_of(call("note_list", fw::Json{{"path", "missing"}})), fw::Json::array());
  EXPECT_EQ(json_of(call("note_list", fw::Json{{"path", "b.json"}})), fw::Json::array());
  // A successful write leaves no temporary file behind.
  EXPECT_FALSE(fs::exists(notes() / ".b.json.tmp"));
}

TEST_F(Notes, MissingNotesAndFailures) {
  EXPECT_EQ(error_of(call("note_read", fw::Json{{"path", "nope"}})), "not-found");
  EXPECT_EQ(json_of(call("note_read_text", fw::Json{{"path", "nope"}})), fw::Json());
  write_file(notes() / "bad.txt", "\xFF\xFE");
  EXPECT_EQ(error_of(call("note_read_text", fw::Json{{"path", "bad.txt"}})),
            "stream did not contain valid UTF-8");
  fs::create_directories(notes() / "dir");
  EXPECT_EQ(error_of(call("note_read", fw::Json{{"path", "dir"}})), "Is a directory (os error 21)");
  // A missing header, a header that percent-decodes to invalid UTF-8 and a header with raw
  // non-ASCII bytes all get the same missing-header error.
  EXPECT_EQ(error_of(write_bytes(std::nullopt, "x")), "x-path 머리글이 없습니다");
  EXPECT_EQ(error_of(write_bytes("%FF", "x")), "x-path 머리글이 없습니다");
  EXPECT_EQ(error_of(write_bytes("caf\xC3\xA9", "x")), "x-path 머리글이 없습니다");
  // The decoder's error wins over the bad path "../x", so the data is decoded before the path is
  // checked.
  EXPECT_EQ(error_of(call("note_write_b64", fw::Json{{"path", "../x"}, {"data", "!"}})),
            "Invalid symbol 33, offset 0.");
}

TEST_F(Notes, TheRootIsNeverWrittenOrRemoved) {
  // Each of these spellings has no parts left, so each one names the store root itself.
  for (const std::string path : {"", "/", "//"}) {
    EXPECT_EQ(error_of(call("note_remove", fw::Json{{"path", path}})),
              "노트 저장소 전체는 지우지 않습니다");
    EXPECT_EQ(error_of(write_text(path, "x")), "노트 저장소 자체에는 쓸 수 없습니다");
  }
  // Neither refusal created the store folder or a temporary file beside it.
  EXPECT_FALSE(fs::exists(notes()));
  EXPECT_FALSE(fs::exists(data() / ".notes.tmp"));
}

TEST_F(Notes, RemovalTakesFilesAndWholeFolders) {
  ASSERT_TRUE(write_text("a/b/c.json", "1").ok);
  ASSERT_TRUE(write_text("a/d.json", "2").ok);
  EXPECT_TRUE(call("note_remove", fw::Json{{"path", "a/d.json"}}).ok);
  EXPECT_FALSE(fs::exists(notes() / "a" / "d.json"));
  EXPECT_TRUE(call("note_remove", fw::Json{{"path", "a"}}).ok);
  EXPECT_FALSE(fs::exists(notes() / "a"));
  // Removing a path that never existed still succeeds.
  EXPECT_TRUE(call("note_remove", fw::Json{{"path", "never/was"}}).ok);
  // A link inside the store is removed as a link; its target stays.
  write_file(root() / "keep" / "k.txt", "k");
  fs::create_directories(notes());
  fs::create_directory_symlink(root() / "keep", notes() / "lnk");
  EXPECT_TRUE(call("note_remove", fw::Json{{"path", "lnk"}}).ok);
  EXPECT_EQ(read_file(root() / "keep" / "k.txt"), "k");
}

TEST_F(Notes, AFailedWriteLeavesTheOldContent) {
  ASSERT_TRUE(write_text("n.json", "old").ok);
  // A folder sitting at the temporary name blocks the temporary file, so the next write fails.
  fs::create_directories(notes() / ".n.json.tmp");
  EXPECT_FALSE(write_text("n.json", "new").ok);
  // The failed write did not touch the target's old content.
  EXPECT_EQ(read_file(notes() / "n.json"), "old");
}

}  // namespace
