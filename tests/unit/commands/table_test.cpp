// Dispatch of the command table, its two bodies and the frames of the
// commands whose bodies live elsewhere.
#include <future>
#include <stdexcept>
#include <thread>

#include "command_app.hpp"
#include "core/assoc.hpp"

using testing_support::CommandApp;

namespace {

// Adds nothing to CommandApp; it only names the table tests.
class CommandTable : public CommandApp {};

TEST_F(CommandTable, ListsTheTwentyThreeNames) { EXPECT_EQ(kavu::command_names().size(), 23u); }

TEST_F(CommandTable, NamesAreMatchedExactly) {
  // Names that differ by case, by surrounding space or by a dash are each unknown. The error
  // quotes the name exactly as it was sent.
  for (const std::string name : {"Take_opened", "take_opened ", " take_opened", "take-opened"}) {
    EXPECT_EQ(error_of(call(name)), "Command " + name + " not found");
  }
}

TEST_F(CommandTable, TakeOpenedEmptiesTheQueueOfTheCallingWindow) {
  auto& wins = app().state<kavu::Wins>();
  {
    // The queues sit behind opened->mu. The scope ends before the calls below are made.
    std::lock_guard lock(wins.opened->mu);
    wins.opened->queues["main"] = {"/b.hwp", "/a.pdf"};
    wins.opened->queues["doc-1"] = {"/c.md"};
  }
  // Calls come from "main" by default. Main's queue comes back in its stored order and is empty on
  // the second call.
  EXPECT_EQ(json_of(call("take_opened")), (fw::Json{"/b.hwp", "/a.pdf"}));
  EXPECT_EQ(json_of(call("take_opened")), fw::Json::array());
  // The fourth argument picks the calling window, so doc-1 gets only its own queue.
  EXPECT_EQ(json_of(call("take_opened", fw::Json::object(), {}, "doc-1")), (fw::Json{"/c.md"}));
  // A window with no queue gets an empty array.
  EXPECT_EQ(json_of(call("take_opened", fw::Bytes{1}, {}, "tools")), fw::Json::array())
      << "a command without arguments ignores a byte body";
}

TEST_F(CommandTable, CloseWindowMarksTheRecordAndCloses) {
  auto& wins = app().state<kavu::Wins>();
  {
    std::lock_guard lock(wins.wins->mu);
    // A default record gives close_window something to mark.
    wins.wins->records["doc-1"] = kavu::WinRecord{};
  }
  EXPECT_EQ(json_of(call("close_window", fw::Json::object(), {}, "doc-1")), fw::Json());
  {
    std::lock_guard lock(wins.wins->mu);
    EXPECT_TRUE(wins.wins->records.at("doc-1").closing);
  }
  // The headless driver shows the window as destroyed.
  EXPECT_TRUE(driver().window("doc-1")->destroyed);
  // A window without a record still closes.
  EXPECT_EQ(json_of(call("close_window", fw::Json::object(), {}, "tools")), fw::Json());
  EXPECT_TRUE(driver().window("tools")->destroyed);
  std::lock_guard lock(wins.wins->mu);
  // Closing a window that had no record does not create one.
  EXPECT_FALSE(wins.wins->records.contains("tools"));
}

TEST_F(CommandTable, ArgumentsAreReadInOrderAndTheFirstFailureRejects) {
  struct Case {
    std::string command;
    fw::Json args;
    std::string error;
  };
  // Each row fails on exactly one argument, and the message names it. The second row reports the
  // bad "paths" although "busy" is missing too, so "paths" is read first. Argument types are
  // checked as well as presence.
  const Case cases[] = {
      {"window_state",
       {{"product", "writer"}},
       "invalid args `busy` for command `window_state`: command window_state missing required key "
       "busy"},
      {"window_state",
       {{"paths", "x"}},
       "invalid args `paths` for command `window_state`: invalid type: string \"x\", expected a "
       "sequence"},
      {"window_state",
       {{"busy", false}, {"product", 1}},
       "invalid args `product` for command `window_state`: invalid type: integer `1`, expected a "
       "string"},
      {"window_state",
       {{"busy", false}, {"product", "p"}, {"dirty", "no"}},
       "invalid args `dirty` for command `window_state`: invalid type: string \"no\", expected a "
       "boolean"},
      {"new_window", fw::Json::object(),
       "invalid args `rail` for command `new_window`: command new_window missing required key "
       "rail"},
      {"open_paths",
       {{"paths", {"a"}}, {"here", 1}},
       "invalid args `here` for command `open_paths`: invalid type: integer `1`, expected a "
       "boolean"},
      {"update_settings",
       {{"channel", "stable"}},
       "invalid args `auto` for command `update_settings`: command update_settings missing "
       "required key auto"},
      {"write_temp_b64",
       {{"data", "QQ=="}},
       "invalid args `name` for command `write_temp_b64`: command write_temp_b64 missing required "
       "key name"},
      {"note_write_text",
       {{"path", "a"}},
       "invalid args `text` for command `note_write_text`: command note_write_text missing "
       "required key text"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of(call(c.command, c.args)), c.error) << c.args.dump();
  // A byte body sent to a command that needs keys is refused, naming the key it needed.
  EXPECT_EQ(error_of(call("recent_remove", fw::Bytes{1, 2})),
            "invalid args `uri` for command `recent_remove`: command recent_remove expected a "
            "value for key uri but the IPC call used a bytes payload");
}

TEST_F(CommandTable, BodiesFromOtherPartsAnswerWithTheirOwnTexts) {
  // Valid arguments reach the body; task commands answer from a worker.
  const auto state = call("window_state", fw::Json{{"busy", false}, {"product", "writer"}});
  const auto opened = call("open_paths", fw::Json{{"paths", fw::Json::array()}});
  const auto status = call("update_status");
  for (const auto* outcome : {&state, &opened, &status}) {
    EXPECT_TRUE(outcome->ok || !outcome->error.empty());
    EXPECT_EQ(outcome->error.find("invalid args"), std::string::npos) << outcome->error;
  }
}

TEST_F(CommandTable, AssocExtsListsTheTableInOrder) {
  // The answer lists the ext column of kAssocTable in row order.
  const fw::Json exts = json_of(call("assoc_exts"));
  ASSERT_EQ(exts.size(), 52u);
  EXPECT_EQ(exts[0], "hwp");
  EXPECT_EQ(exts[1], "hwpx");
  EXPECT_EQ(exts[2], "docx");
  EXPECT_EQ(exts[50], "thmx");
  EXPECT_EQ(exts[51], "pdf");
  const fw::Json rows = fw::Json::parse(kavu::kAssocTable);
  EXPECT_EQ(rows[27]["ext"], "hml");
  EXPECT_EQ(rows[27]["other"], false);
  EXPECT_EQ(rows[23]["family"], "텍스트·웹");
  EXPECT_EQ(rows[51]["keep"], true);
  EXPECT_EQ(kavu::kAssocTable.substr(0, 13), "[\n {\n  \"ext\":");
  EXPECT_EQ(kavu::kAssocTable.back(), ']');
}

TEST(AssocExts, BadTablesGiveWhatTheyCan) {
  // Non-JSON text, trailing text after the array and a bare object each give an empty array.
  // Inside an array, rows without a text "ext" are skipped and the rest keep their order.
  EXPECT_EQ(kavu::assoc_exts("not json"), fw::Json::array());
  EXPECT_EQ(kavu::assoc_exts("[{\"ext\":\"a\"}] x"), fw::Json::array());
  EXPECT_EQ(kavu::assoc_exts("{\"ext\":\"a\"}"), fw::Json::array());
  EXPECT_EQ(kavu::assoc_exts(R"([{"ext":"a"},{"ext":1},3,{"x":"y"},{"ext":"b"}])"),
            (fw::Json{"a", "b"}));
}

TEST_F(CommandTable, OutsidePagesAreRefusedEverything) {
  // The fifth argument, false, marks the page as not local. Such a page is refused even plain
  // table commands.
  EXPECT_EQ(error_of(call("recent_list", fw::Json::object(), {}, "main", false)),
            "Command recent_list not allowed by ACL");
  EXPECT_EQ(error_of(call("plugin:kavu-native|set_bars", fw::Json{{"payload", nullptr}}, {}, "main",
                          false)),
            "Command plugin:kavu-native|set_bars not allowed by ACL");
  // Local pages in a window the capability does not cover still reach the table.
  EXPECT_TRUE(call("recent_list", fw::Json::object(), {}, "tools").ok);
  // The plugin command still needs the capability, and the capability does not cover "tools".
  EXPECT_EQ(
      error_of(call("plugin:kavu-native|set_bars", fw::Json{{"payload", nullptr}}, {}, "tools")),
      "Command plugin:kavu-native|set_bars not allowed by ACL");
}

}  // namespace

namespace {

// Task commands answer from the runtime with whatever kind of reply their
// body gave: a kind the hand-back does not carry would leave the page with
// "the call was dropped".
TEST_F(CommandTable, TaskCommandsAnswerEveryReplyKind) {
  // Each case gives a body that answers in one way, together with the outcome the responder must
  // receive.
  struct Case {
    const char* name;
    kavu::CommandFrame body;
    bool ok;
    fw::Reply value;
    std::string error;
  };
  const Case cases[] = {
      {"json",
       [](fw::App&, fw::Invoke& c) {
         c.responder.resolve(fw::Json{{"a", 1}});
       },
       true, fw::Json{{"a", 1}}, ""},
      {"bytes",
       [](fw::App&, fw::Invoke& c) {
         c.responder.resolve_bytes({0, 255});
       },
       true, fw::Bytes{0, 255}, ""},
      {"written json",
       [](fw::App&, fw::Invoke& c) { c.responder.resolve_text(fw::JsonText{R"({"b":2,"a":1})"}); },
       true, fw::JsonText{R"({"b":2,"a":1})"}, ""},
      {"rejection", [](fw::App&, fw::Invoke& c) { c.responder.reject("no"); }, false, fw::Json(),
       "no"},
      {"fault", [](fw::App&, fw::Invoke&) { throw std::runtime_error("boom"); }, false, fw::Json(),
       fw::Runtime::failed_task_text("boom")},
  };
  for (const auto& c : cases) {
    // Set once, by the responder callback, when the answer arrives on another thread.
    std::promise<fw::Responder::Outcome> answered;
    // The call is built by hand as a local call from "main", so the body runs without dispatch or
    // argument checks.
    fw::Invoke call{.command = "x",
                    .body = fw::Json::object(),
                    .headers = {},
                    .window = *app().get_window("main"),
                    .local = true,
                    .responder = fw::Responder([&answered](fw::Responder::Outcome outcome) {
                      answered.set_value(std::move(outcome));
                    })};
    kavu::spawn_async_command(app(), call, c.body);
    auto future = answered.get_future();
    // The 10-second bound turns a lost reply into a failure instead of a hang.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.name;
    const auto outcome = future.get();
    EXPECT_EQ(outcome.ok, c.ok) << c.name;
    if (c.ok) {
      // Comparing variant indexes keeps the reply kinds apart. Written JSON text must come back as
      // JsonText, not parsed into Json.
      EXPECT_EQ(outcome.value.index(), c.value.index()) << c.name;
      EXPECT_TRUE(outcome.value == c.value) << c.name;
    } else {
      // A thrown exception arrives as a rejection carrying failed_task_text of its message.
      EXPECT_EQ(outcome.error, c.error) << c.name;
    }
  }
}

}  // namespace
