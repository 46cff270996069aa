// A writer killed at a random moment, many times over, never leaves a torn
// file: "recent.json", a note and a document saved in place hold the old or
// the new content and nothing in between.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "command_app.hpp"
#include "core/notes.hpp"
#include "core/recent.hpp"
#include "native/native_ops.hpp"

using namespace testing_support;

namespace {

constexpr int kRounds = 60;

class TornWrites : public CommandApp {
 protected:
  // Forks a child that runs `write(i)` for i = 0, 1, 2, ... until it is
  // killed after a random pause, `kRounds` times; `check` then judges the
  // file after every kill.
  template <class Write, class Check>
  void kill_repeatedly(Write write, Check check) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause_us(0, 4000);
    for (int round = 0; round < kRounds; ++round) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        for (int i = 0;; ++i) write(i);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
      ::kill(child, SIGKILL);
      int status = 0;
      ::waitpid(child, &status, 0);
      check();
    }
  }
};

std::string big_text(char fill) { return std::string(256 * 1024, fill); }

TEST_F(TornWrites, RecentListIsOldOrNew) {
  std::vector<fw::Json> lists[2];
  std::string texts[2];
  for (int g = 0; g < 2; ++g) {
    for (int i = 0; i < 40; ++i)
      lists[g].push_back({{"uri", std::to_string(i)}, {"pad", std::string(4096, g ? 'b' : 'a')}});
    texts[g] = fw::Json(lists[g]).dump();
  }
  ASSERT_TRUE(kavu::save_recent(app(), lists[0]));
  const fs::path file = data() / "recent.json";
  kill_repeatedly([&](int i) { (void)kavu::save_recent(app(), lists[i % 2]); },
                  [&] {
                    const std::string now = read_file(file);
                    EXPECT_TRUE(now == texts[0] || now == texts[1]) << "torn: " << now.size();
                  });
}

TEST_F(TornWrites, NotesAreOldOrNew) {
  const std::string texts[2] = {big_text('a'), big_text('b')};
  const fw::Bytes bytes[2] = {bytes_of(texts[0]), bytes_of(texts[1])};
  ASSERT_TRUE(kavu::note_write(app(), "book/n.json", bytes[0]));
  const fs::path file = data() / "notes" / "book" / "n.json";
  kill_repeatedly([&](int i) { (void)kavu::write_via_temp(file, bytes[i % 2]); },
                  [&] {
                    const std::string now = read_file(file);
                    EXPECT_TRUE(now == texts[0] || now == texts[1]) << "torn: " << now.size();
                  });
}

TEST_F(TornWrites, SavesInPlaceAreOldOrNew) {
  const std::string texts[2] = {big_text('a'), big_text('b')};
  const fs::path sources[2] = {root() / "a.bin", root() / "b.bin"};
  for (int g = 0; g < 2; ++g) write_file(sources[g], texts[g]);
  const fs::path doc = root() / "doc.hwpx";
  write_file(doc, texts[0]);
  kill_repeatedly(
      [&](int i) {
        (void)kavu::export_to_uri(app(),
                                  {{"uri", doc.string()}, {"path", sources[i % 2].string()}});
      },
      [&] {
        const std::string now = read_file(doc);
        EXPECT_TRUE(now == texts[0] || now == texts[1]) << "torn: " << now.size();
      });
}

}  // namespace
