#include "docwin/home_files.hpp"

#include <gtest/gtest.h>

namespace {

using Urls = std::vector<std::string>;

TEST(HomeFiles, ThePagesOwnScriptsStyleSheetsAndModulesInOrder) {
  struct Case {
    const char* html;
    Urls urls;
  };
  const Case cases[] = {
      {R"(<head><script src="/app-bridge.js"></script>
<link rel="canonical" href="https://kavu.example/">
<link rel="icon" href="/favicon.svg" type="image/svg+xml">
<script type="application/ld+json">{"a": 1}</script>
<script src="/v/1/kit/theme.js" defer></script>
<link rel="modulepreload" href="/v/1/app/app.js">
<script type="module" src="/v/1/app/app.js"></script>
<link rel="stylesheet" href="/v/1/app/app.css">)",
       {"kavu://app/app-bridge.js", "kavu://app/v/1/kit/theme.js", "kavu://app/v/1/app/app.js",
        "kavu://app/v/1/app/app.css"}},
      // Other origins, protocol-relative and relative addresses, and look-alike names are not
      // the page's own files by path.
      {R"(<script src="https://cdn.example/x.js"></script><script src="//cdn.example/y.js">
<script data-src="/no.js"></script><link rel="stylesheet" href="style.css">
<link rel="preload" href="/font.woff2"><script src="/yes.js">)",
       {"kavu://app/yes.js"}},
      // A tag cut off at the end of the text names nothing.
      {R"(<script src="/whole.js"></script><script src="/cut.js)", {"kavu://app/whole.js"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(kavu::named_page_files(c.html), c.urls) << c.html;
}

}  // namespace
