#include <gtest/gtest.h>

#include "docwin/icon_data.hpp"
#include "docwin/product_icon.hpp"
#include "docwin_fixture.hpp"

namespace docwin_test {
namespace {

TEST(ProductIcons, ChoosesByExactProductAndDecodesEveryIcon) {
  EXPECT_TRUE(kavu::is_known_page("writer"));
  EXPECT_TRUE(kavu::is_known_page("pdf"));
  for (const char* text : {"Writer", "pdf ", "", "suite", "slides"})
    EXPECT_FALSE(kavu::is_known_page(text)) << text;

  struct Case {
    const char* product;
    kavu::IconKind kind;
    std::uint32_t size;
  } cases[] = {
      {"pdf", kavu::IconKind::kPdf, 256},       {"present", kavu::IconKind::kPresent, 256},
      {"writer", kavu::IconKind::kWriter, 256}, {"spread", kavu::IconKind::kSpread, 256},
      {"suite", kavu::IconKind::kSuite, 512},   {"", kavu::IconKind::kSuite, 512},
      {"PDF", kavu::IconKind::kSuite, 512},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kavu::icon_for_product(c.product), c.kind) << c.product;
    auto icon = kavu::decoded_icon(c.kind);
    ASSERT_TRUE(icon) << c.product;
    EXPECT_EQ(icon->width, c.size);
    EXPECT_EQ(icon->height, c.size);
    ASSERT_EQ(icon->rgba.size(), std::size_t{c.size} * c.size * 4);
    EXPECT_EQ(icon->rgba[3], 0) << "the corner lies in the transparent margin";
    const std::size_t centre = (std::size_t{c.size} / 2 * c.size + c.size / 2) * 4;
    EXPECT_EQ(icon->rgba[centre + 3], 255);
  }
}

TEST(BootScript, CarriesOnlyAValidNewDocument) {
  EXPECT_EQ(kavu::boot_script(true, "spread"),
            "window.__KAVU_WIN__ = { solo: true, newDoc: 'spread' };");
  EXPECT_EQ(kavu::boot_script(false, std::nullopt), "window.__KAVU_WIN__ = { solo: false };");
  EXPECT_EQ(kavu::boot_script(true, "abcdefghijklmnop"),
            "window.__KAVU_WIN__ = { solo: true, newDoc: 'abcdefghijklmnop' };");
  for (const char* engine : {"Writer", "a-b", "", "abcdefghijklmnopq", "x'y", "a b", "é"})
    EXPECT_EQ(kavu::boot_script(true, engine), "window.__KAVU_WIN__ = { solo: true };") << engine;
}

TEST_F(DocWinTest, HomeWindowIsMainAndCentred) {
  create(std::nullopt, {}, false);
  auto main = driver().window("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->config.url, "kavu://app/index.html");
  EXPECT_EQ(main->config.title, "KAVU Suite");
  EXPECT_EQ(main->config.inner_size.width, 1280);
  EXPECT_EQ(main->config.inner_size.height, 820);
  ASSERT_TRUE(main->config.min_size);
  EXPECT_EQ(main->config.min_size->width, 800);
  EXPECT_EQ(main->config.min_size->height, 560);
  EXPECT_TRUE(main->config.center);
  EXPECT_EQ(main->config.init_script, "window.__KAVU_WIN__ = { solo: false };");
  EXPECT_EQ(main->icon_width, 512u);
  EXPECT_TRUE(main->focused);
  EXPECT_FALSE(queue("main"));
  auto rec = record("main");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->product, "suite");
  EXPECT_FALSE(rec->solo || rec->reported || rec->busy || rec->dirty || rec->closing);
}

TEST_F(DocWinTest, NewWindowsOpenTheirProductPage) {
  create(std::nullopt, {}, false);
  struct Case {
    std::string rail;
    std::optional<std::string> engine;
    std::string label, url, script, product;
    std::uint32_t icon;
  } cases[] = {
      {"spread", "spread", "doc-1", "kavu://app/spread",
       "window.__KAVU_WIN__ = { solo: true, newDoc: 'spread' };", "spread", 256},
      {"pdf", std::nullopt, "doc-2", "kavu://app/pdf", "window.__KAVU_WIN__ = { solo: true };",
       "pdf", 256},
      {"slides", "writer", "doc-3", "kavu://app/index.html",
       "window.__KAVU_WIN__ = { solo: true, newDoc: 'writer' };", "suite", 512},
      {"writer", "Writer", "doc-4", "kavu://app/writer", "window.__KAVU_WIN__ = { solo: true };",
       "writer", 256},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(kavu::new_window(app(), c.rail, c.engine));
    auto window = driver().window(c.label);
    ASSERT_TRUE(window) << c.label;
    EXPECT_EQ(window->config.url, c.url);
    EXPECT_EQ(window->config.init_script, c.script);
    EXPECT_FALSE(window->config.center);
    EXPECT_EQ(window->icon_width, c.icon);
    EXPECT_TRUE(window->focused);
    auto rec = record(c.label);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->product, c.product);
    EXPECT_TRUE(rec->solo);
  }
  auto spread_icon = kavu::decoded_icon(kavu::IconKind::kSpread);
  auto spread_window = driver().window("doc-1");
  EXPECT_TRUE(std::equal(spread_icon->rgba.begin(), spread_icon->rgba.end(),
                         spread_window->icon.begin(), spread_window->icon.end()));
}

TEST_F(DocWinTest, MainIsGivenAgainOnceNoWindowIsLeft) {
  create();
  create();
  // The window that remains keeps the application alive while the first
  // goes; then "main" is free again only when no window is left at all.
  driver().request_close("main");
  ASSERT_TRUE(driver().wait_until([&] { return labels().size() == 1; }));
  create();
  EXPECT_EQ(labels(), (std::vector<std::string>{"doc-1", "doc-2"}));
  driver().on_main([&] { (void)app().get_window("doc-1")->close(); });
  driver().on_main([&] {
    // Closing every window from inside one main-thread step leaves no gap
    // for the quit that follows to end the loop before the next window.
    (void)app().get_window("doc-2")->close();
    auto again = kavu::create_doc_window(app(), std::nullopt, {"/x"}, true, std::nullopt);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->label(), "main");
    auto next = kavu::create_doc_window(app(), std::nullopt, {}, true, std::nullopt);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->label(), "doc-3");
  });
  EXPECT_EQ(queue("main"), (std::vector<std::string>{"/x"}));
}

TEST_F(DocWinTest, WindowStateKeepsWhatThePageReports) {
  const std::string a = file("A.docx");
  const std::string b = file("B.docx");
  create(std::nullopt, {a}, true);  // "main", a single-document window with a queued path

  report("main",
         {.path = b, .paths = std::vector<std::string>{a}, .busy = false, .product = "suite"});
  auto rec = record("main");
  EXPECT_TRUE(rec->reported);
  EXPECT_TRUE(rec->busy) << "paths still wait for the page";
  EXPECT_EQ(rec->paths, std::vector<std::string>{kavu::normalize_path(a)});
  EXPECT_EQ(driver().window("main")->icon_width, 512u);

  take("main");
  report("main", {.path = b, .busy = false, .product = "suite", .dirty = true});
  rec = record("main");
  EXPECT_FALSE(rec->busy);
  EXPECT_TRUE(rec->dirty);
  EXPECT_EQ(rec->paths, std::vector<std::string>{kavu::normalize_path(b)});

  report("main", {.busy = true, .product = "suite"});
  rec = record("main");
  EXPECT_TRUE(rec->busy);
  EXPECT_FALSE(rec->dirty);
  EXPECT_TRUE(rec->paths.empty());
}

TEST_F(DocWinTest, WindowStateSetsTheIconOnlyWhenTheProductChanges) {
  create(std::nullopt, {}, false);
  auto icon_sets = [&] {
    const auto list = ops("main");
    return std::count(list.begin(), list.end(), "set_icon");
  };
  const auto before = icon_sets();
  report_free("main", "suite");
  EXPECT_EQ(icon_sets(), before);
  report_free("main", "pdf");
  EXPECT_EQ(icon_sets(), before + 1);
  EXPECT_EQ(driver().window("main")->icon_width, 256u);
  report_free("main", "slides");
  EXPECT_EQ(record("main")->product, "slides");
  EXPECT_EQ(driver().window("main")->icon_width, 512u);

  // A window made outside the registry gets a record on its first report.
  ASSERT_TRUE(app().create_window({.label = "other"}));
  const auto other_before = ops("other").size();
  report_free("other", "suite");
  auto rec = record("other");
  ASSERT_TRUE(rec);
  EXPECT_FALSE(rec->solo);
  EXPECT_TRUE(rec->reported);
  EXPECT_EQ(ops("other").size(), other_before + 1) << "the empty product changed to suite";
  EXPECT_EQ(driver().window("other")->icon_width, 512u);
}

}  // namespace
}  // namespace docwin_test
