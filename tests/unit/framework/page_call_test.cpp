// How page calls find their handler, and the texts of the ones that don't.
#include <gtest/gtest.h>

#include "headless_app.hpp"

using testing_support::RunningApp;
using testing_support::test_context;

namespace {

// Sets up an app that answers "echo" at top level and "ping" through the "tools" plugin.
// Permissions grant the listed plugin commands to windows "main" and "doc-*", so the "tools"
// window is covered by no grant.
class PageCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [backend, drv] = fw::headless::make_backend();
    fw::Builder builder(std::move(backend));
    builder
        .invoke_handler([](fw::App&, fw::Invoke& call) {
          if (call.command != "echo") return false;
          if (call.is_bytes()) {
            call.responder.resolve_bytes(std::get<fw::Bytes>(call.body));
          } else {
            call.responder.resolve(std::get<fw::Json>(call.body));
          }
          return true;
        })
        .plugin({"tools",
                 [](fw::App&, fw::Invoke& call) {
                   if (call.command != "ping") return false;
                   call.responder.resolve("pong " + call.window.label());
                   return true;
                 },
                 nullptr});
    fw::Context context = test_context();
    fw::GrantedCommand grant;
    grant.windows = {fw::LabelPattern("main"), fw::LabelPattern("doc-*")};
    for (const char* key : {"plugin:tools|ping", "plugin:tools|pong", "plugin:nothing|x",
                            "plugin:app|version", "plugin:window|set_title"})
      context.permissions.allowed[key] = {grant};
    // The app version is set here so plugin:app|version can answer "1.2.3".
    context.package_info.version = fw::SemVer{1, 2, 3, {}, {}};
    auto app = builder.build(std::move(context));
    ASSERT_TRUE(app);
    running_ = std::make_unique<RunningApp>(*app, drv);
    for (const char* label : {"main", "tools"})
      ASSERT_TRUE(running_->app().create_window({.label = label}));
  }

  // Sends a call from the given window through the driver and blocks for the answer. local = false
  // marks the call as not coming from a local origin.
  fw::Responder::Outcome call(const std::string& label, const std::string& command,
                              std::variant<fw::Json, fw::Bytes> body = fw::Json::object(),
                              bool local = true) {
    return running_->driver().invoke(label, command, std::move(body), {}, local).get();
  }

  std::unique_ptr<RunningApp> running_;
};

TEST_F(PageCallTest, AnswersJsonAndBytes) {
  auto json = call("main", "echo", fw::Json{{"a", 1}});
  ASSERT_TRUE(json.ok);
  EXPECT_EQ(std::get<fw::Json>(json.value), (fw::Json{{"a", 1}}));
  auto bytes = call("main", "echo", fw::Bytes{0, 255, 7});
  ASSERT_TRUE(bytes.ok);
  EXPECT_EQ(std::get<fw::Bytes>(bytes.value), (fw::Bytes{0, 255, 7}));
  auto plugin = call("main", "plugin:tools|ping");
  EXPECT_EQ(std::get<fw::Json>(plugin.value), "pong main");
}

// Command names match exactly, so a change of case or a trailing space is not found. A non-local
// call is refused by the ACL. Plugin commands are refused without a grant, or from a window
// outside the grant. A granted command the plugin doesn't handle reports only the part after '|'.
// An unknown plugin is named.
TEST_F(PageCallTest, RefusalTexts) {
  struct Case {
    const char* label;
    const char* command;
    bool local;
    const char* text;
  };
  const Case cases[] = {
      {"main", "Echo", true, "Command Echo not found"},
      {"main", "echo ", true, "Command echo  not found"},
      {"main", "echo", false, "Command echo not allowed by ACL"},
      {"main", "plugin:tools|secret", true, "Command plugin:tools|secret not allowed by ACL"},
      {"tools", "plugin:tools|ping", true, "Command plugin:tools|ping not allowed by ACL"},
      {"main", "plugin:tools|ping", false, "Command plugin:tools|ping not allowed by ACL"},
      {"main", "plugin:tools|pong", true, "Command pong not found"},
      {"main", "plugin:nothing|x", true, "plugin nothing not found"},
  };
  for (const auto& c : cases) {
    auto outcome = call(c.label, c.command, fw::Json::object(), c.local);
    EXPECT_FALSE(outcome.ok) << c.command;
    EXPECT_EQ(outcome.error, c.text) << c.command;
  }
}

// The built-in app and window commands work without registered handlers, given the grants.
// set_title reaches the driver's record of the window.
TEST_F(PageCallTest, BuiltInWindowAndAppCommands) {
  auto version = call("main", "plugin:app|version");
  EXPECT_EQ(std::get<fw::Json>(version.value), "1.2.3");
  ASSERT_TRUE(call("main", "plugin:window|set_title", fw::Json{{"title", "Hello"}}).ok);
  EXPECT_EQ(running_->driver().window("main")->title, "Hello");
}

}  // namespace
