// The recent-documents list on disk.
#include "command_app.hpp"

using namespace testing_support;

namespace {

class Recent : public CommandApp {
 protected:
  // Reads the list through the recent_list command, not from the file.
  fw::Json list() { return json_of(call("recent_list")); }
  // Asserts success, so a refused entry fails the test at the caller's line.
  void put(fw::Json entry) {
    auto outcome = call("recent_put", fw::Json{{"entry", std::move(entry)}});
    ASSERT_TRUE(outcome.ok) << outcome.error;
  }
  fs::path file() const { return data() / "recent.json"; }
};

TEST_F(Recent, AMissingListIsEmptyAndTheFolderIsMade) {
  EXPECT_EQ(list(), fw::Json::array());
  EXPECT_TRUE(fs::is_directory(data()));
  EXPECT_TRUE(call("recent_remove", fw::Json{{"uri", "x"}}).ok);
  EXPECT_EQ(read_file(file()), "[]");
}

TEST_F(Recent, PutsMoveToTheFrontAndAreStoredCompactWithSortedKeys) {
  put({{"uri", "a"}, {"n", 1}});
  put({{"uri", "b"}});
  // Putting "a" again replaces the older "a" entry, including its n value, and moves it to the
  // front.
  put({{"uri", "a"}, {"n", 2}});
  // "A" and "a" are kept apart, so uris match case-sensitively.
  put({{"uri", "A"}});
  EXPECT_EQ(list(), (fw::Json{{{"uri", "A"}}, {{"uri", "a"}, {"n", 2}}, {{"uri", "b"}}}));
  put(fw::Json::parse(R"({"uri":"x","name":"n","kind":"pdf","nested":{"z":1,"a":[1.5,"한"]}})"));
  // The file has no spaces, keys are sorted at every level including the nested ones, and
  // non-ASCII text is stored unescaped.
  EXPECT_TRUE(read_file(file()).starts_with(
      R"([{"kind":"pdf","name":"n","nested":{"a":[1.5,"한"],"z":1},"uri":"x"},{"uri":"A"})"));
  EXPECT_FALSE(fs::exists(data() / "recent.json.tmp"));
}

TEST_F(Recent, KeepsTheFortyNewest) {
  // After 41 puts of "0".."40", the newest ("40") comes first and the oldest kept is "1"; "0" has
  // been cut.
  for (int i = 0; i < 41; ++i) put({{"uri", std::to_string(i)}});
  const fw::Json entries = list();
  ASSERT_EQ(entries.size(), 40u);
  EXPECT_EQ(entries.front()["uri"], "40");
  EXPECT_EQ(entries.back()["uri"], "1");
}

TEST_F(Recent, ForeignListsAreReadLenientlyAndOnlyPutCuts) {
  fs::create_directories(data());
  // The foreign entries are a number, a string and an object whose uri is not text. Reading keeps
  // all of them.
  fw::Json foreign = fw::Json::array({7, "text", fw::Json{{"uri", 3}}});
  for (int i = 0; i < 45; ++i) foreign.push_back({{"uri", "u" + std::to_string(i)}});
  write_file(file(), "  " + foreign.dump() + "\n ");
  // 3 odd entries plus 45 makes 48. Reading neither trims the list to forty nor rejects the
  // surrounding whitespace.
  EXPECT_EQ(list().size(), 48u);
  ASSERT_TRUE(call("recent_remove", fw::Json{{"uri", "u0"}}).ok);
  EXPECT_EQ(list().size(), 47u);
  EXPECT_EQ(list()[0], 7);
  // Only a put trims. The new entry goes first, pushing 7 to index 1, and the list is cut to 40.
  put({{"uri", "new"}});
  EXPECT_EQ(list().size(), 40u);
  EXPECT_EQ(list()[1], 7);

  // An object, trailing data after the array, non-JSON text and an empty file each read as an
  // empty list.
  for (const std::string damaged : {"{}", "[1] 2", "nope", ""}) {
    write_file(file(), damaged);
    EXPECT_EQ(list(), fw::Json::array()) << damaged;
  }
}

TEST_F(Recent, EntriesWithoutATextUriAreRefused) {
  for (const fw::Json& entry :
       {fw::Json("a"), fw::Json{{"uri", 1}}, fw::Json::object(), fw::Json()})
    EXPECT_EQ(error_of(call("recent_put", fw::Json{{"entry", entry}})), "uri 가 없습니다");
  EXPECT_FALSE(fs::exists(file()));
  // Leaving out the entry key entirely gets the argument parser's error instead.
  EXPECT_EQ(error_of(call("recent_put", fw::Json::object())),
            "invalid args `entry` for command `recent_put`: command recent_put missing required "
            "key entry");
}

TEST_F(Recent, AFailedSaveKeepsTheOldList) {
  put({{"uri", "a"}});
  fs::create_directories(data() / "recent.json.tmp");  // the temporary name is taken
  EXPECT_FALSE(call("recent_put", fw::Json{{"entry", {{"uri", "b"}}}}).ok);
  // The refused put left the stored list as it was.
  EXPECT_EQ(list(), (fw::Json{{{"uri", "a"}}}));
}

}  // namespace
