#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "docwin/path_text.hpp"
#include "docwin_fixture.hpp"

namespace docwin_test {
namespace {

using kavu::route_open_paths;

class RoutingTest : public DocWinTest {
 protected:
  void route(std::vector<std::string> paths, std::optional<std::string> preferred = std::nullopt,
             std::optional<std::string> excluded = std::nullopt) {
    route_open_paths(app(), std::move(paths), std::move(preferred), std::move(excluded));
  }
  // Single-document windows main, doc-1 ... doc-`last`, all reported busy.
  void busy_windows(int last) {
    for (int i = 0; i <= last; ++i) {
      auto window = create();
      report(window.label(), {.busy = true, .product = "writer"});
    }
  }
  int opened_events(const std::string& label) {
    const auto names = event_names(label);
    return static_cast<int>(std::count(names.begin(), names.end(), kavu::kOpenedEvent));
  }
};

TEST_F(RoutingTest, ReusableWindowsAreTakenInByteOrder) {
  busy_windows(10);
  for (const char* label : {"doc-2", "doc-10", "main"}) report_free(label, "writer");
  const std::string a = file("a.md"), b = file("b.md"), c = file("c.md"), d = file("d.md");
  route({a, b, c, d});
  // doc-10 < doc-2 < main in byte order; each target turns busy at once, so
  // the next path goes elsewhere and the fourth needs a new window.
  EXPECT_EQ(queue("doc-10"), std::vector<std::string>{a});
  EXPECT_EQ(queue("doc-2"), std::vector<std::string>{b});
  EXPECT_EQ(queue("main"), std::vector<std::string>{c});
  EXPECT_EQ(queue("doc-11"), std::vector<std::string>{d});
  for (const char* label : {"doc-10", "doc-2", "main"}) {
    EXPECT_TRUE(record(label)->busy) << label;
    EXPECT_EQ(opened_events(label), 1) << label;
    EXPECT_TRUE(focused_last(label)) << label;
  }
  EXPECT_EQ(opened_events("doc-11"), 0) << "a new window finds its path without an event";
  auto fresh = driver().window("doc-11");
  EXPECT_EQ(fresh->config.url, "kavu://app/index.html");
  EXPECT_EQ(fresh->config.init_script, "window.__KAVU_WIN__ = { solo: true };");
  EXPECT_TRUE(record("doc-11")->solo);
  EXPECT_EQ(record("doc-11")->product, "suite");
}

TEST_F(RoutingTest, NotReusableWithoutReportOrWithAQueue) {
  create();  // main: never reported
  create();  // doc-1: reported free, but still has a queued path
  report_free("doc-1");
  {
    std::lock_guard lock(wins().opened->mu);
    wins().opened->queues["doc-1"] = {"/queued"};
  }
  const std::string a = file("a.pdf");
  route({a});
  EXPECT_EQ(queue("doc-2"), std::vector<std::string>{a});
  EXPECT_FALSE(queue("main"));
  EXPECT_EQ(queue("doc-1"), std::vector<std::string>{"/queued"});
}

TEST_F(RoutingTest, AShownDocumentBringsItsWindowForward) {
  create(std::nullopt, {}, false);  // main: the tabbed window
  create();                         // doc-1: single-document
  const std::string tabbed = file("Tabbed.docx");
  const std::string solo = file("Solo.docx");
  report("main", {.paths = std::vector<std::string>{tabbed}, .busy = false, .product = "suite"});
  report_showing("doc-1", solo);
  fs::create_symlink(dir_ / "Solo.docx", dir_ / "link.docx");

  // The same document through a link and in other letter case.
  route({(dir_ / "link.docx").string()});
  EXPECT_TRUE(focused_last("doc-1"));
  EXPECT_FALSE(queue("doc-1"));
  EXPECT_EQ(opened_events("doc-1"), 0);

  const std::string upper = (dir_ / "TABBED.DOCX").string();
  route({upper});
  EXPECT_EQ(queue("main"), std::vector<std::string>{upper}) << "queued as given, not normalised";
  EXPECT_EQ(opened_events("main"), 1);
  EXPECT_TRUE(focused_last("main"));
  EXPECT_EQ(labels().size(), 2u);
}

TEST_F(RoutingTest, AHolderWhoseWindowIsGoneIsPassedOver) {
  const std::string a = file("a.docx");
  {
    std::lock_guard lock(wins().wins->mu);
    wins().wins->records["doc-7"] =
        kavu::WinRecord{.paths = {kavu::normalize_path(a)}, .reported = true, .solo = true};
  }
  route({a});
  EXPECT_EQ(labels(), std::vector<std::string>{"main"});
  EXPECT_EQ(queue("main"), std::vector<std::string>{a});
}

TEST_F(RoutingTest, OpenPathsGrantsThenRoutesHereOrDetached) {
  create(std::nullopt, {}, false);  // main: tabbed, reported
  report_free("main");
  create();  // doc-1: busy single-document window showing a file
  const std::string shown = file("shown.docx");
  report_showing("doc-1", shown);
  create();  // doc-2: free single-document window
  report_free("doc-2", "writer");

  const std::string a = file("a.docx");
  auto main = *app().get_window("main");
  ASSERT_TRUE(kavu::open_paths(app(), main, {a}, true, false));
  EXPECT_EQ(granted(), std::vector<std::string>{a});
  EXPECT_EQ(queue("main"), std::vector<std::string>{a})
      << "the tabbed window takes what it asks for";

  // A busy single-document window asking for "here" gets the free one.
  const std::string b = file("b.docx");
  auto doc1 = *app().get_window("doc-1");
  ASSERT_TRUE(kavu::open_paths(app(), doc1, {b}, true, false));
  EXPECT_EQ(queue("doc-2"), std::vector<std::string>{b});

  // Detaching never picks the caller, not even as the holder of the file;
  // "here" is then not looked at.
  ASSERT_TRUE(kavu::open_paths(app(), doc1, {shown}, true, true));
  EXPECT_FALSE(queue("doc-1"));
  EXPECT_EQ(queue("doc-3"), std::vector<std::string>{shown});
  EXPECT_EQ(granted(), (std::vector<std::string>{a, b, shown}));
}

TEST_F(RoutingTest, EmptyListFocusesOrMakesTheHomeWindow) {
  create();  // main: single-document
  report_showing("main", file("a.docx"));
  route({});
  EXPECT_EQ(labels(), (std::vector<std::string>{"main", "doc-1"}));
  auto home = driver().window("doc-1");
  EXPECT_EQ(home->config.init_script, "window.__KAVU_WIN__ = { solo: false };");
  EXPECT_FALSE(home->config.center) << "only \"main\" is centred";
  EXPECT_FALSE(record("doc-1")->solo);

  (void)app().get_window("doc-1")->minimize();
  route({});
  EXPECT_EQ(labels().size(), 2u);
  EXPECT_TRUE(focused_last("doc-1"));
  EXPECT_FALSE(driver().window("doc-1")->minimized);
}

TEST_F(RoutingTest, ThreeNewFilesGetThreeWindows) {
  const std::string a = file("a.docx"), b = file("b.xlsx"), c = file("c.pdf");
  route({a, b, c});
  EXPECT_EQ(labels(), (std::vector<std::string>{"main", "doc-1", "doc-2"}));
  EXPECT_EQ(queue("main"), std::vector<std::string>{a});
  EXPECT_EQ(queue("doc-1"), std::vector<std::string>{b});
  EXPECT_EQ(queue("doc-2"), std::vector<std::string>{c});
}

TEST_F(RoutingTest, AFailedWindowIsReportedAndTheRestGoOn) {
  create();
  // A window outside the registry holds the label the next creation takes.
  ASSERT_TRUE(app().create_window({.label = "doc-1"}));
  const std::string a = file("a.docx"), b = file("b.docx");
  ::testing::internal::CaptureStderr();
  route({a, b});
  ASSERT_TRUE(kavu::new_window(app(), "writer", std::nullopt));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[kavu-app] 창을 만들지 못했습니다: a window labelled 'doc-1' already exists\n");
  EXPECT_EQ(labels(), (std::vector<std::string>{"main", "doc-1", "doc-2", "doc-3"}));
  EXPECT_EQ(queue("doc-2"), std::vector<std::string>{b});
  EXPECT_EQ(driver().window("doc-3")->config.url, "kavu://app/writer");
  EXPECT_FALSE(record("doc-1")) << "no record for a window that failed";
}

// Routings, reports and window creation from several threads at once: every
// path lands in exactly one queue and every label is given once.
TEST_F(RoutingTest, ConcurrentRoutingsLoseNothing) {
  constexpr int kThreads = 6;
  constexpr int kPerThread = 4;
  std::vector<std::vector<std::string>> lists(kThreads);
  std::set<std::string> all;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kPerThread; ++i) {
      lists[t].push_back(file("f" + std::to_string(t) + "-" + std::to_string(i) + ".md"));
      all.insert(lists[t].back());
    }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { route_open_paths(app(), lists[t], std::nullopt, std::nullopt); });
  // Pages report meanwhile on the main thread, making some windows reusable.
  std::thread reporter([&] {
    for (int round = 0; round < 20; ++round) {
      for (const auto& label : labels()) {
        driver().on_main([&] {
          if (auto window = app().get_window(label))
            (void)kavu::window_state(app(), *window, wins(), {.busy = false, .product = "writer"});
        });
        take(label);
      }
    }
  });
  for (auto& thread : threads) thread.join();
  reporter.join();

  // Taken queues are gone; the events and the remaining queues account for
  // the rest. Count what every window was given: its first queue (set when
  // it was made) and one path per "kavu://opened".
  const auto live = labels();
  EXPECT_EQ(std::set<std::string>(live.begin(), live.end()).size(), live.size());
  std::size_t delivered = live.size();  // each window was made for one path
  for (const auto& label : live) delivered += event_names(label).size();
  EXPECT_EQ(delivered, all.size());
}

}  // namespace
}  // namespace docwin_test
