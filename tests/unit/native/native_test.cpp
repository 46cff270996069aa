// The native plugin: its frame and refusals, importing and saving, panels,
// reveal and addresses.
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "../commands/command_app.hpp"
#include "native/allowed.hpp"
#include "native/native_ops.hpp"

using namespace testing_support;

namespace {

// Test fixture for the kavu-native plugin, built on CommandApp.
class NativePlugin : public CommandApp {};

// The three mobile-only commands fail with their script-side operation name plus a desktop
// refusal. set_bars accepts any payload, even null, and answers null.
TEST_F(NativePlugin, DesktopRefusesTheMobileNamesAndIgnoresBars) {
  for (const auto& [command, operation] :
       {std::pair{"print", "print"}, {"share", "share"}, {"launch_urls", "launchUrls"}})
    EXPECT_EQ(error_of(native(command, {{"name", "x"}})),
              std::string(operation) + ": 데스크톱에서는 쓰지 않습니다");
  for (const fw::Json& payload : {fw::Json("text"), fw::Json(3), fw::Json::array(), fw::Json()})
    EXPECT_EQ(json_of(native("set_bars", payload)), fw::Json());
  // Calling set_bars with no arguments at all fails argument checking for the missing payload key.
  EXPECT_EQ(error_of(call("plugin:kavu-native|set_bars")),
            "invalid args `payload` for command `set_bars`: command set_bars missing required key "
            "payload");
  // Command names are matched case-sensitively against the ACL, and a plugin the ACL does not know
  // is refused the same way.
  EXPECT_EQ(error_of(call("plugin:kavu-native|Set_bars", fw::Json{{"payload", 1}})),
            "Command plugin:kavu-native|Set_bars not allowed by ACL");
  EXPECT_EQ(error_of(call("plugin:nothing|x", fw::Json::object())),
            "Command plugin:nothing|x not allowed by ACL");
}

// native_plugin_setup runs against an app that already holds an Allowed. It must keep that same
// object, so grants made before setup survive.
TEST_F(NativePlugin, SetupKeepsValuesAlreadyThere) {
  auto& allowed = app().state<kavu::Allowed>();
  allowed.remember("/granted/file");
  fw::App handle = app();
  ASSERT_TRUE(kavu::native_plugin_setup(handle));
  // Comparing addresses proves the state object was not replaced, not just that it holds equal
  // contents.
  EXPECT_EQ(&app().state<kavu::Allowed>(), &allowed);
  EXPECT_TRUE(kavu::is_allowed(allowed, "/granted/file"));
}

// Paths are compared by normalized components: repeated slashes, trailing slashes and "."
// collapse, so three remembers make one entry. ".." is not resolved, relative paths differ, and
// case matters.
TEST(AllowedPaths, ComparesByComponents) {
  kavu::Allowed allowed;
  allowed.remember("/a/b");
  allowed.remember("/a/b/");
  allowed.remember("/a//b");
  EXPECT_EQ(allowed.size(), 1u);
  for (const char* same : {"/a/b", "/a//b", "/a/b/", "/a/./b", "//a/b"})
    EXPECT_TRUE(kavu::is_allowed(allowed, same)) << same;
  for (const char* other : {"/a", "/a/b/c", "/a/../a/b", "a/b", "/A/b"})
    EXPECT_FALSE(kavu::is_allowed(allowed, other)) << other;
}

TEST(FileUris, DecodeByteForByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"/plain path", "/plain path"},
      {"file:///a%20b.txt", "/a b.txt"},
      {"file:///%41%4a%4A", "/AJJ"},
      {"file:///%+9", "/\t"},
      {"file:///%zz%-1%4", "/%zz%-1%4"},
      {"file:///%%41", "/%A"},
      {"file:///%\xC3\xA9", "/%\xC3\xA9"},
      {"file:///%FF", "/\xEF\xBF\xBD"},
      {"FILE:///x", "FILE:///x"},
      {"file://host/x", "host/x"},
      {"file:///a+b", "/a+b"},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(kavu::file_uri_to_path(uri), path) << uri;
}

// Only the text after the last dot, compared without regard to case, picks the type, and a name
// with no dot is taken whole. So "pdf" maps to application/pdf, while unknown extensions such as
// zip give an empty string.
TEST(MimeTypes, ByTheLastExtension) {
  EXPECT_EQ(kavu::mime_for_name("README"), "");
  EXPECT_EQ(kavu::mime_for_name("pdf"), "application/pdf");
  EXPECT_EQ(kavu::mime_for_name("A.PDF"), "application/pdf");
  EXPECT_EQ(kavu::mime_for_name("x.tar.md"), "text/markdown");
  EXPECT_EQ(kavu::mime_for_name("x.hwpx"), "application/hwp+zip");
  EXPECT_EQ(kavu::mime_for_name("x.zip"), "");
}

// Three spellings of one file must each describe and grant the canonical path, leaving a single
// grant: a percent-encoded file URI, the plain path, and a path through a directory symlink. Mode
// 0444 is what makes writable false.
TEST_F(NativePlugin, ImportDescribesAndGrantsTheCanonicalFile) {
  const fs::path file = root() / "my docs" / "Report.PDF";
  write_file(file, "12345");
  fs::permissions(file, fs::perms(0444));
  fs::create_directory_symlink(root() / "my docs", root() / "link");
  for (const std::string& uri : {"file://" + (root() / "my%20docs" / "Report.PDF").string(),
                                 file.string(), (root() / "link" / "Report.PDF").string()}) {
    const fw::Json info = json_of(native("import_uri", {{"uri", uri}}));
    EXPECT_EQ(info["path"], file.string());
    EXPECT_EQ(info["name"], "Report.PDF");
    EXPECT_EQ(info["size"], 5);
    EXPECT_EQ(info["mime"], "application/pdf");
    EXPECT_EQ(info["writable"], false);
    // ms must be a non-negative integer.
    EXPECT_TRUE(info["ms"].is_number_unsigned());
  }
  EXPECT_TRUE(kavu::is_allowed(app().state<kavu::Allowed>(), file));
  EXPECT_EQ(app().state<kavu::Allowed>().size(), 1u);
}

// An empty, missing or non-string uri all give the same message, and no failed import grants
// anything.
TEST_F(NativePlugin, ImportRefusals) {
  EXPECT_EQ(error_of(native("import_uri", {{"uri", ""}})), "uri 가 없습니다");
  EXPECT_EQ(error_of(native("import_uri", fw::Json::object())), "uri 가 없습니다");
  EXPECT_EQ(error_of(native("import_uri", {{"uri", 5}})), "uri 가 없습니다");
  const std::string missing = (root() / "missing.hwp").string();
  EXPECT_EQ(error_of(native("import_uri", {{"uri", missing}})),
            missing + ": No such file or directory (os error 2)");
  EXPECT_EQ(error_of(native("import_uri", {{"uri", "file://" + root().string() + "/"}})),
            "파일이 아닙니다: " + root().string() + "/");
  EXPECT_EQ(app().state<kavu::Allowed>().size(), 0u);
}

// The source is copied, not moved, onto the document, so both end with the new content. The
// document takes the source's 0640 mode, and the sibling temporary .~doc.hwpx.kavu-saving is gone
// afterwards.
TEST_F(NativePlugin, ExportReplacesTheDocumentThroughASibling) {
  const fs::path doc = root() / "doc.hwpx";
  const fs::path source = root() / "new.bin";
  write_file(doc, "old");
  write_file(source, "new content");
  fs::permissions(source, fs::perms(0640));
  EXPECT_EQ(json_of(native("export_to_uri",
                           {{"uri", "file://" + doc.string()}, {"path", source.string()}})),
            fw::Json::object());
  EXPECT_EQ(read_file(doc), "new content");
  EXPECT_EQ(read_file(source), "new content");
  EXPECT_EQ(fs::status(doc).permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_FALSE(fs::exists(root() / ".~doc.hwpx.kavu-saving"));
  EXPECT_TRUE(kavu::is_allowed(app().state<kavu::Allowed>(), doc));
}

TEST_F(NativePlugin, ExportRefusals) {
  const fs::path doc = root() / "doc.txt";
  write_file(doc, "old");
  EXPECT_EQ(error_of(native("export_to_uri", {{"path", "x"}})), "uri 가 없습니다");
  EXPECT_EQ(error_of(native("export_to_uri", {{"uri", doc.string()}})), "path 가 없습니다");
  // A root path or an empty file URI has no parent folder to save into.
  EXPECT_EQ(error_of(native("export_to_uri", {{"uri", "/"}, {"path", "x"}})),
            "저장할 폴더가 없습니다");
  EXPECT_EQ(error_of(native("export_to_uri", {{"uri", "file://"}, {"path", "x"}})),
            "저장할 폴더가 없습니다");
  // A missing source fails while the temporary is being written, and the document keeps its old
  // text.
  EXPECT_EQ(error_of(native("export_to_uri",
                            {{"uri", doc.string()}, {"path", (root() / "none").string()}})),
            "임시 파일을 쓰지 못했습니다: No such file or directory (os error 2)");
  EXPECT_EQ(read_file(doc), "old");
  // A folder in the document's place cannot be replaced by a file.
  fs::create_directories(root() / "folder.txt" / "inner");
  // Replacing a folder fails with the OS error text, and no temporary sibling is left behind.
  EXPECT_EQ(error_of(native("export_to_uri",
                            {{"uri", (root() / "folder.txt").string()}, {"path", doc.string()}})),
            "Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(root() / ".~folder.txt.kavu-saving"));
}

TEST_F(NativePlugin, ExportIntoAReadOnlyFolderLeavesTheDocument) {
  // The temporary cannot be created in a 0555 folder, so the document must be left untouched. Root
  // bypasses that permission, hence the skip.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const fs::path folder = root() / "ro";
  write_file(folder / "doc.txt", "old");
  write_file(root() / "src.txt", "new");
  fs::permissions(folder, fs::perms(0555));
  EXPECT_TRUE(error_of(native("export_to_uri", {{"uri", (folder / "doc.txt").string()},
                                                {"path", (root() / "src.txt").string()}}))
                  .starts_with("임시 파일을 쓰지 못했습니다: Permission denied (os error 13)"));
  EXPECT_EQ(read_file(folder / "doc.txt"), "old");
}

// The panel answers with a path through a symlink. The reply, the written file and the grant all
// use the resolved path under real.
TEST_F(NativePlugin, SaveAsAsksOnTheMainThreadAndGrantsTheChoice) {
  const fs::path source = root() / "tmp.bin";
  write_file(source, "saved");
  fs::create_directories(root() / "real");
  fs::create_directory_symlink(root() / "real", root() / "via");
  panels_.answer(root() / "via" / "Out.hwpx");
  const fw::Json reply = json_of(native(
      "save_as",
      {{"path", source.string()}, {"name", "문서.hwpx"}, {"dir", "file://" + root().string()}}));
  EXPECT_EQ(reply,
            (fw::Json{{"uri", (root() / "real" / "Out.hwpx").string()}, {"name", "Out.hwpx"}}));
  EXPECT_EQ(read_file(root() / "real" / "Out.hwpx"), "saved");
  EXPECT_TRUE(kavu::is_allowed(app().state<kavu::Allowed>(), root() / "real" / "Out.hwpx"));

  const auto shown = panels_.shown();
  ASSERT_EQ(shown.size(), 1u);
  const auto& request = shown[0].request;
  EXPECT_EQ(request.kind, fw::PanelRequest::Kind::save_file);
  EXPECT_EQ(request.suggested_name, "문서.hwpx");
  // The dir file URI is decoded to the folder the panel opens in.
  EXPECT_EQ(request.start_folder, root());
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].name, "HWPX");
  EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{"hwpx"});
  EXPECT_EQ(request.parent, "main");
  // on_main runs its function on the loop's thread and records its id, which must equal the thread
  // the panel was shown on.
  std::thread::id main_id;
  driver().on_main([&main_id] { main_id = std::this_thread::get_id(); });
  EXPECT_EQ(shown[0].thread, main_id);
}

// With no answer queued, each panel cancels. Without a name, the suggested name is "document", and
// a name with no known extension gets no filter. A dir that is a file or does not exist gives no
// start folder. A missing path fails before any panel opens, so only two panels were shown.
TEST_F(NativePlugin, SaveAsPanelVariantsAndCancel) {
  const fs::path source = root() / "tmp.bin";
  write_file(source, "x");
  EXPECT_EQ(error_of(native("save_as", {{"path", source.string()}, {"dir", (source).string()}})),
            "cancelled");
  EXPECT_EQ(error_of(native("save_as",
                            {{"path", source.string()}, {"name", "plain"}, {"dir", "/no/such"}})),
            "cancelled");
  EXPECT_EQ(error_of(native("save_as", {{"name", "x"}})), "path 가 없습니다");
  const auto shown = panels_.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].request.suggested_name, "document");
  EXPECT_TRUE(shown[0].request.filters.empty());
  EXPECT_FALSE(shown[0].request.start_folder);
  EXPECT_TRUE(shown[1].request.filters.empty());
  EXPECT_FALSE(shown[1].request.start_folder);
  EXPECT_EQ(app().state<kavu::Allowed>().size(), 0u);
}

// Entries are split on commas and trimmed of whitespace, including the ideographic and no-break
// spaces in the last case. Their leading dots are removed and they are lowercased, and MIME
// entries are dropped. Duplicates are kept, and ". pdf" keeps its inner space because trimming
// happens before the dot is removed.
TEST(AcceptLists, ParseTable) {
  using V = std::vector<std::string>;
  const std::pair<std::string, V> cases[] = {
      {"", V{}},
      {".HWP, .hwpx ,application/pdf,*/*,,.pdf,.pdf", V{"hwp", "hwpx", "pdf", "pdf"}},
      {"..md", V{"md"}},
      {".pdf,.doc,.pdf", V{"pdf", "doc", "pdf"}},
      {"image/*", V{}},
      {". pdf", V{" pdf"}},
      {"\xE3\x80\x80.TXT\xC2\xA0", V{"txt"}},
  };
  for (const auto& [accept, extensions] : cases)
    EXPECT_EQ(kavu::parse_accept_extensions(accept), extensions) << accept;
}

TEST_F(NativePlugin, PickFileFiltersAndReturnsThePlainPath) {
  panels_.answer(root() / "via" / "a.pdf");
  EXPECT_EQ(
      json_of(native("pick_file", {{"accept", ".HWP, .hwpx ,application/pdf,*/*,,.pdf,.pdf"}})),
      (fw::Json{{"uri", (root() / "via" / "a.pdf").string()}}));
  EXPECT_EQ(error_of(native("pick_file", fw::Json::object())), "cancelled");
  const auto shown = panels_.shown();
  ASSERT_EQ(shown.size(), 2u);
  ASSERT_EQ(shown[0].request.filters.size(), 2u);
  EXPECT_EQ(shown[0].request.filters[0].name, "문서");
  EXPECT_EQ(shown[0].request.filters[0].extensions,
            (std::vector<std::string>{"hwp", "hwpx", "pdf"}));
  EXPECT_EQ(shown[0].request.filters[1].name, "모든 파일");
  EXPECT_EQ(shown[0].request.filters[1].extensions, std::vector<std::string>{"*"});
  ASSERT_EQ(shown[1].request.filters.size(), 1u);
  EXPECT_EQ(app().state<kavu::Allowed>().size(), 0u) << "a pick grants nothing";
}

// The focused window, not main, becomes the parent of dialogs.
TEST_F(NativePlugin, PanelsBelongToTheFocusedWindow) {
  (void)app().get_window("doc-1")->set_focus();
  EXPECT_EQ(kavu::dialog_parent_window(app()), "doc-1");
}

// Sixteen calls in flight at once through the driver must each resolve successfully.
TEST_F(NativePlugin, CallsAtTheSameTimeAllGetAnswers) {
  std::vector<std::future<fw::Responder::Outcome>> calls;
  for (int i = 0; i < 16; ++i)
    calls.push_back(
        driver().invoke("main", "plugin:kavu-native|set_bars", fw::Json{{"payload", i}}));
  for (auto& outcome : calls) EXPECT_TRUE(outcome.get().ok);
}

}  // namespace
