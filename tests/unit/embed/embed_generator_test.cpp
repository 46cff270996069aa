// The build-time generator's parts: walking a folder, the perfect hash and
// the script hashes. Real folders in a temporary place stand in for a front end.
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <sodium.h>

#include "file_encoding.hpp"
#include "front_end_tree.hpp"
#include "key_map.hpp"
#include "table_writer.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kavu::embed;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "kavu-embed-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  void write(const fs::path& relative, std::string_view text) const {
    fs::create_directories((path_ / relative).parent_path());
    std::ofstream(path_ / relative, std::ios::binary) << text;
  }

 private:
  fs::path path_;
};

std::vector<std::string> keys_of(const FrontEndTree& tree) {
  std::vector<std::string> keys;
  for (const auto& file : tree.files) keys.push_back(file.key);
  return keys;
}

// Expected keys are in byte order: '.' (0x2E) sorts before 'Z' (0x5A), which sorts before 's'
// (0x73), and the UTF-8 form of 'é' starts with 0xC3, so it comes last. The hidden file and the
// empty file still get keys.
TEST(FrontEndWalk, KeysEveryFileInByteOrder) {
  TempFolder root;
  root.write("site/b.js", "b");
  root.write("site/a/z.txt", "z");
  root.write("Z.html", "");
  root.write("é.txt", "e");
  root.write(".hidden", "h");
  fs::create_directories(root.path() / "empty");
  // The root is given as "site/..", yet keys stay relative to the real root (no "/site/.."
  // prefix), so the walk resolves that path first.
  const auto tree = walk_front_end(root.path() / "site" / "..");
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(keys_of(*tree), (std::vector<std::string>{"/.hidden", "/Z.html", "/site/a/z.txt",
                                                      "/site/b.js", "/é.txt"}));
  // The empty folder counts as a folder even though it gives no key.
  EXPECT_EQ(tree->folders.size(), 4U);  // the root, site, site/a and empty
}

// Links pointing inside the root are followed and keyed under the link's own path. A single link
// pointing outside fails the whole walk.
TEST(FrontEndWalk, FollowsLinksOnlyInsideTheFolder) {
  TempFolder outside;
  outside.write("secret.txt", "outside");
  TempFolder root;
  root.write("real/app.js", "x");
  fs::create_symlink(root.path() / "real" / "app.js", root.path() / "alias.js");
  // The relative target "real" resolves against the link's own folder, which is the root.
  fs::create_directory_symlink("real", root.path() / "linked");
  const auto tree = walk_front_end(root.path());
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(keys_of(*tree),
            (std::vector<std::string>{"/alias.js", "/linked/app.js", "/real/app.js"}));

  // This link is added only after the first walk, so that walk succeeds.
  fs::create_symlink(outside.path() / "secret.txt", root.path() / "leak.txt");
  const auto leaking = walk_front_end(root.path());
  ASSERT_FALSE(leaking);
  EXPECT_NE(leaking.error().find("outside the front-end folder"), std::string::npos)
      << leaking.error();
}

// Each of these cases gives an error rather than a partial tree: a missing path, a plain file
// given as the root, a link cycle and a dangling link.
TEST(FrontEndWalk, RefusesWhatItCannotEmbed) {
  TempFolder root;
  root.write("index.html", "x");
  EXPECT_FALSE(walk_front_end(root.path() / "missing"));
  EXPECT_FALSE(walk_front_end(root.path() / "index.html"));

  TempFolder looping;
  fs::create_directories(looping.path() / "a");
  // From a/up, ".." leads back to the root, so following it would loop forever.
  fs::create_directory_symlink("..", looping.path() / "a" / "up");
  EXPECT_FALSE(walk_front_end(looping.path()));

  TempFolder broken;
  fs::create_symlink(broken.path() / "nowhere", broken.path() / "dangling.js");
  EXPECT_FALSE(walk_front_end(broken.path()));
}

// For each count, the lookup the runtime uses must land every key on the slot the builder chose.
// There is one displacement per bucket, using ceiling division so a partly filled last bucket
// still gets one. The slots must be distinct, and two builds from the same keys must agree.
TEST(KeyMap, GivesEveryKeyASlotOfItsOwn) {
  for (const std::size_t count : {1U, 2U, 5U, 6U, 529U, 5000U}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) {
      keys.push_back("/v/72f2c8a142/app/module-" + std::to_string(i) + ".js");
    }
    const auto map = build_key_map(keys);
    ASSERT_TRUE(map) << map.error();
    ASSERT_EQ(map->displacements.size(),
              (count + kavu::kEmbeddedKeysPerBucket - 1) / kavu::kEmbeddedKeysPerBucket);
    std::set<std::size_t> slots;
    for (std::size_t i = 0; i < count; ++i) {
      // The run-time lookup lands where the builder put the key.
      const auto h = kavu::embedded_key_hash(map->hash_key, keys[i]);
      const auto d = map->displacements[h.bucket_word % map->displacements.size()];
      ASSERT_EQ(kavu::embedded_slot(h, d, count), map->slot_of_key[i]) << keys[i];
      slots.insert(map->slot_of_key[i]);
    }
    EXPECT_EQ(slots.size(), count);
    // Count distinct slots with a largest value of count - 1 means the slots are exactly 0 to
    // count - 1, with no gaps.
    EXPECT_EQ(*slots.rbegin(), count - 1);

    const auto again = build_key_map(keys);
    EXPECT_EQ(again->hash_key, map->hash_key);
    EXPECT_EQ(again->slot_of_key, map->slot_of_key);
  }
}

// A repeated key is refused, and the error names it. An empty key list still builds.
TEST(KeyMap, RefusesEqualKeys) {
  const std::vector<std::string> keys{"/a.js", "/b.js", "/a.js"};
  const auto map = build_key_map(keys);
  ASSERT_FALSE(map);
  EXPECT_NE(map.error().find("/a.js"), std::string::npos);
  EXPECT_TRUE(build_key_map(std::vector<std::string>{}));
}

TEST(ScriptHash, NormalisesLineEndings) {
  // libsodium must be initialised before hashing; it returns a negative value on failure.
  ASSERT_GE(sodium_init(), 0);
  const auto hash = [](std::string_view text) {
    return script_hash({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  };
  // printf '' | sha256sum, as Base64.
  EXPECT_EQ(hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  struct Case {
    std::string_view a, b;
  } const same[] = {{"a\r\nb\r\n", "a\nb\n"},
                    {"a\rb\r", "a\nb\n"},
                    {"a\r\r\nb", "a\n\nb"},
                    {"\r\n\r", "\n\n"},
                    {"a\n\rb", "a\n\nb"}};
  // CR LF and a lone CR both become LF. "\r\r\n" gives two LFs because the CR LF pair turns into
  // one LF and the leading CR into another. "\n\r" likewise gives two.
  for (const Case& c : same) EXPECT_EQ(hash(c.a), hash(c.b)) << c.a;
  // Normalising does not merge LFs, so a different number of lines gives a different hash.
  EXPECT_NE(hash("a\nb"), hash("a\n\nb"));
  // Only a lower-case ".js" suffix counts as a script; ".mjs", ".JS" and ".json" do not.
  EXPECT_TRUE(is_script_key("/v/app/app.js"));
  EXPECT_FALSE(is_script_key("/v/app/app.mjs"));
  EXPECT_FALSE(is_script_key("/v/app/app.JS"));
  EXPECT_FALSE(is_script_key("/v/app/app.json"));
}

// In the depfile, the target is followed by one input per continued line. Spaces and '#' are
// escaped with a backslash and '$' is doubled. A path containing a newline cannot be written, so
// it is refused.
TEST(TableWriter, DepfileEscapesWhatMakeSyntaxReserves) {
  const std::vector<fs::path> inputs{"/w/a b.js", "/w/c#d", "/w/$e"};
  const auto text = depfile_text("/out/t.cpp", inputs);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "/out/t.cpp: \\\n  /w/a\\ b.js \\\n  /w/c\\#d \\\n  /w/$$e\n");
  EXPECT_FALSE(depfile_text("/out/t.cpp", std::vector<fs::path>{"/w/line\nbreak"}));
}

}  // namespace
