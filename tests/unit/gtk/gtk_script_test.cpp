// The script texts the GTK backend evaluates in pages: values must arrive as
// data, never as code, whatever the event name or payload holds.
#include <gtest/gtest.h>

#include "gtk.script.impl.hpp"

namespace {

using fw::Json;
using fw::gtk::dispatch_script;
using fw::gtk::js_value;
using fw::gtk::label_script;

TEST(GtkScript, ValuesBecomeJsonWithLineSeparatorsEscaped) {
  struct Case {
    Json value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {Json("plain"), "\"plain\""},
      {Json("a\u2028b\u2029c"), "\"a\\u2028b\\u2029c\""},
      {Json("\"); alert(1); (\""), "\"\\\"); alert(1); (\\\"\""},
      {Json("</script>"), "\"</script>\""},
      {Json("한글"), "\"한글\""},
      {Json{{"k", "\u2028"}}, "{\"k\":\"\\u2028\"}"},
      {Json(nullptr), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(js_value(c.value), c.text) << c.text;
}

TEST(GtkScript, InvalidUtf8IsReplacedNotPassedOn) {
  // A lone 0xFF byte is not valid UTF-8. js_value must put U+FFFD, encoded as EF BF BD, in its
  // place.
  const std::string broken = std::string("a") + '\xff' + "b";
  EXPECT_EQ(js_value(Json(broken)),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

TEST(GtkScript, ScriptsQuoteEveryValue) {
  // The event name is escaped as a JSON string, so its quotes and parentheses stay inside the
  // first argument. The payload text is spliced in as given.
  EXPECT_EQ(dispatch_script("x\");evil();(\"", fw::to_json_text(Json{{"n", 1}})),
            "window.__KAVU_IPC__&&window.__KAVU_IPC__.dispatch&&window.__KAVU_IPC__.dispatch("
            "\"x\\\");evil();(\\\"\",{\"n\":1});");
  // The label must appear as one quoted string with its quotes escaped.
  EXPECT_NE(label_script("doc-1\"}); evil(); ({\"").find("label:\"doc-1\\\"}); evil(); ({\\\"\""),
            std::string::npos);
}

}  // namespace
