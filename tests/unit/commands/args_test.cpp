// The framework's argument readers: every reader against every kind of
// member, with the exact rejection texts.
#include <gtest/gtest.h>

#include "fw/args.hpp"

namespace {

fw::Invoke call_with(std::variant<fw::Json, fw::Bytes> body) {
  return fw::Invoke{"cmd", std::move(body),
                    {},    fw::Window("main", {}, {}),
                    true,  fw::Responder([](fw::Responder::Outcome) {})};
}

std::string prefix(const char* key) {
  return std::string("invalid args `") + key + "` for command `cmd`: ";
}

TEST(ArgReaders, RequiredTextTable) {
  struct Case {
    fw::Json args;
    std::string expected;  // the value, or the error
    bool ok;
  };
  const Case cases[] = {
      {{{"k", "v"}}, "v", true},
      {fw::Json::object(), prefix("k") + "command cmd missing required key k", false},
      {fw::Json("text"), prefix("k") + "command cmd missing required key k", false},
      {{{"k", nullptr}}, prefix("k") + "invalid type: null, expected a string", false},
      {{{"k", 3}}, prefix("k") + "invalid type: integer `3`, expected a string", false},
      {{{"k", -3}}, prefix("k") + "invalid type: integer `-3`, expected a string", false},
      {{{"k", 1.5}}, prefix("k") + "invalid type: floating point `1.5`, expected a string", false},
      {{{"k", true}}, prefix("k") + "invalid type: boolean `true`, expected a string", false},
      {{{"k", fw::Json::array()}},
       prefix("k") + "invalid type: sequence, expected a string",
       false},
      {{{"k", fw::Json::object()}}, prefix("k") + "invalid type: map, expected a string", false},
  };
  for (const auto& c : cases) {
    auto value = fw::args::required_text(call_with(c.args), "k");
    ASSERT_EQ(value.has_value(), c.ok) << c.args.dump();
    EXPECT_EQ(c.ok ? *value : value.error(), c.expected);
  }
}

TEST(ArgReaders, BytesPayloadFailsEveryReader) {
  const auto call = call_with(fw::Bytes{1, 2});
  const std::string bytes_error =
      prefix("k") + "command cmd expected a value for key k but the IPC call used a bytes payload";
  EXPECT_EQ(fw::args::required_text(call, "k").error(), bytes_error);
  EXPECT_EQ(fw::args::optional_text(call, "k").error(), bytes_error);
  EXPECT_EQ(fw::args::optional_bool(call, "k").error(), bytes_error);
  EXPECT_EQ(fw::args::required_bool(call, "k").error(), bytes_error);
  EXPECT_EQ(fw::args::optional_texts(call, "k").error(), bytes_error);
  EXPECT_EQ(fw::args::required_texts(call, "k").error(), bytes_error);
  EXPECT_EQ(fw::args::any_value(call, "k").error(), bytes_error);
}

TEST(ArgReaders, OptionalReadersTakeMissingAndNullAsNone) {
  for (const fw::Json& args : {fw::Json::object(), fw::Json{{"k", nullptr}}, fw::Json(7)}) {
    const auto call = call_with(args);
    EXPECT_EQ(fw::args::optional_text(call, "k").value(), std::nullopt);
    EXPECT_EQ(fw::args::optional_bool(call, "k").value(), false);
    EXPECT_EQ(fw::args::optional_texts(call, "k").value(), std::nullopt);
  }
  EXPECT_EQ(fw::args::optional_bool(call_with(fw::Json{{"k", "yes"}}), "k").error(),
            prefix("k") + "invalid type: string \"yes\", expected a boolean");
}

TEST(ArgReaders, BoolsListsAndAnyValue) {
  EXPECT_TRUE(fw::args::required_bool(call_with(fw::Json{{"k", true}}), "k").value());
  EXPECT_EQ(fw::args::required_bool(call_with(fw::Json{{"k", nullptr}}), "k").error(),
            prefix("k") + "invalid type: null, expected a boolean");
  EXPECT_EQ(fw::args::required_texts(call_with(fw::Json{{"k", {"a", "b"}}}), "k").value(),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(fw::args::required_texts(call_with(fw::Json{{"k", {"a", 2}}}), "k").error(),
            prefix("k") + "invalid type: integer `2`, expected a string");
  EXPECT_EQ(fw::args::optional_texts(call_with(fw::Json{{"k", "a"}}), "k").error(),
            prefix("k") + "invalid type: string \"a\", expected a sequence");
  EXPECT_EQ(fw::args::required_texts(call_with(fw::Json{{"k", nullptr}}), "k").error(),
            prefix("k") + "invalid type: null, expected a sequence");
  EXPECT_EQ(fw::args::any_value(call_with(fw::Json{{"k", nullptr}}), "k").value(), fw::Json());
  EXPECT_EQ(fw::args::any_value(call_with(fw::Json::object()), "k").error(),
            prefix("k") + "command cmd missing required key k");
}

}  // namespace
