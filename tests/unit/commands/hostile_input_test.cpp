// Generated hostile inputs (traversal attempts, NUL bytes, invalid UTF-8,
// over-long parts) against note paths, header names, file addresses and
// accept lists: nothing crashes and nothing lands outside the notes root or
// the scratch area.
#include <random>

#include "command_app.hpp"
#include "core/notes.hpp"
#include "core/payload.hpp"
#include "core/temp_files.hpp"
#include "native/native_ops.hpp"

using namespace testing_support;

namespace {

constexpr int kCases = 4000;

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  std::string text() {
    static const std::string_view pieces[] = {"a",        "B",
                                              "0",        ".",
                                              "..",       "...",
                                              "/",        "//",
                                              "\\",       "%",
                                              "%2F",      "%2e%2E",
                                              "%00",      "%FF",
                                              "%E1%84",   "\0",
                                              "\xFF",     "\xC3",
                                              "\xC3\xA9", "\xE2\x80\xAE",
                                              " ",        "\t",
                                              "\n",       "-",
                                              "_",        ":",
                                              "*",        "?",
                                              "~",        "+",
                                              "file://",  "/etc/passwd",
                                              "한",       std::string_view("\0..", 3)};
    std::string out;
    const int count = std::uniform_int_distribution<int>(0, 12)(random_);
    for (int i = 0; i < count; ++i) {
      if (std::uniform_int_distribution<int>(0, 20)(random_) == 0) {
        out.append(std::uniform_int_distribution<std::size_t>(70, 300)(random_), 'x');
        continue;
      }
      out.append(
          pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random_)]);
    }
    return out;
  }

 private:
  std::mt19937 random_;
};

// Every regular file under `folder`, relative to it.
std::vector<fs::path> files_under(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) found.push_back(fs::relative(entry.path(), folder));
  return found;
}

bool lexically_inside(const fs::path& path, const fs::path& folder) {
  for (const auto& part : path.lexically_relative(folder))
    if (part == ".." || part == ".") return false;
  return !path.lexically_relative(folder).empty();
}

class HostileInput : public CommandApp {};

TEST_F(HostileInput, NotePathsNeverLeaveTheRoot) {
  Generator gen(1);
  const fs::path notes = data() / "notes";
  for (int i = 0; i < kCases; ++i) {
    const std::string note = gen.text();
    auto path = kavu::note_path(app(), note);
    if (path) {
      EXPECT_TRUE(*path == notes || lexically_inside(*path, notes)) << note;
      EXPECT_EQ(path->native().find('\0'), std::string::npos);
    }
    if (i % 8 == 0) {
      (void)call("note_write_text", fw::Json{{"path", kavu::lossy_utf8(note)}, {"text", "x"}});
      std::map<std::string, std::string> headers{{"x-path", note}};
      (void)call("note_write", bytes_of("x"), headers);
      (void)call("note_read", fw::Json{{"path", kavu::lossy_utf8(note)}});
      (void)call("note_remove", fw::Json{{"path", kavu::lossy_utf8(note)}});
    }
  }
  for (const auto& file : files_under(root()))
    EXPECT_TRUE(*file.begin() == "data" || *file.begin() == "bin") << file;
}

TEST_F(HostileInput, TempNamesStayInTheirStampFolder) {
  Generator gen(2);
  const fs::path out = cache() / "out";
  for (int i = 0; i < kCases; ++i) {
    const std::string name = gen.text();
    const std::string cleaned = kavu::clean_temp_name(name);
    EXPECT_TRUE(kavu::is_utf8(cleaned));
    EXPECT_EQ(cleaned.find_first_of(std::string("/\\\0", 3)), std::string::npos) << name;
    EXPECT_NE(cleaned.front(), '.');
    if (i % 8 == 0) {
      std::map<std::string, std::string> headers{{"x-name", name}};
      auto outcome = call("write_temp", bytes_of("x"), headers);
      if (outcome.ok) {
        const fs::path written = std::get<fw::Json>(outcome.value).get<std::string>();
        EXPECT_EQ(written.parent_path().parent_path(), out) << name;
      }
    }
  }
  for (const auto& file : files_under(root())) EXPECT_EQ(*file.begin(), "cache") << file;
}

TEST_F(HostileInput, AddressesAcceptListsAndBase64NeverCrash) {
  Generator gen(3);
  for (int i = 0; i < kCases; ++i) {
    const std::string text = gen.text();
    EXPECT_TRUE(kavu::is_utf8(kavu::file_uri_to_path(kavu::lossy_utf8(text))));
    EXPECT_TRUE(kavu::is_utf8(kavu::file_uri_to_path("file://" + text)));
    for (const auto& ext : kavu::parse_accept_extensions(text)) {
      EXPECT_FALSE(ext.empty());
      EXPECT_EQ(ext.find_first_of("/*"), std::string::npos);
    }
    (void)kavu::base64_decode(text);
    fw::Invoke call{"x",
                    fw::Bytes{},
                    {{"x-name", text}},
                    fw::Window("main", {}, {}),
                    true,
                    fw::Responder([](fw::Responder::Outcome) {})};
    if (auto header = kavu::header_text(call, "x-name")) {
      EXPECT_TRUE(kavu::is_utf8(*header));
    }
  }
  // The reads of pages stay inside what they were given.
  for (int i = 0; i < kCases / 8; ++i) {
    const std::string path = kavu::lossy_utf8(gen.text());
    auto outcome = call("read_temp", fw::Json{{"path", path}});
    EXPECT_TRUE(!outcome.ok) << path;
  }
}

}  // namespace
