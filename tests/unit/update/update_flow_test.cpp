// Checks, downloads and installations against a real HTTPS server on
// loopback, trusted through a test certificate authority, with packages
// signed by the `minisign` command.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>

#include "core/commands.hpp"
#include "docwin/wins.hpp"
#include "headless_app.hpp"
#include "update/update_check.hpp"
#include "update/update_commands.hpp"
#include "update/update_plugin.hpp"
#include "update/update_state.hpp"
#include "update/update_support.hpp"

namespace {

using namespace update_testing;

// What the server answers; tests change it between checks.
struct ServerScript {
  std::mutex mu;
  int manifest_status = 200;
  std::string manifest;
  std::string package;  // served at /pkg with its length, and in pieces below
  int manifest_requests = 0;
  int package_requests = 0;
  std::string last_manifest_path;
  std::string manifest_accept;
  std::string package_accept;
  // While set, manifest requests wait until it is cleared.
  bool hold_manifest = false;
  std::condition_variable released;
};

class UpdateFlow : public ::testing::Test {
 protected:
  // What the server's handler threads recorded, read under the same lock they write it with.
  template <class Field>
  Field seen(const Field& field) {
    std::lock_guard lock(script.mu);
    return field;
  }

  static void SetUpTestSuite() {
    shared_dir_ = std::make_unique<ScratchDir>();
    ca_ = std::make_unique<TestCa>(shared_dir_->path() / "ca");
    key_ = std::make_unique<KeyPair>(shared_dir_->path() / "key");
  }
  static void TearDownTestSuite() {
    key_.reset();
    ca_.reset();
    shared_dir_.reset();
  }

  void SetUp() override {
    serve();
    fs::create_directories(install_dir());
    write_file(install_dir() / "bin" / "kavu-suite", "old program");
    write_file(install_dir() / "app-identifier", "com.example.test\n");
  }
  void TearDown() override {
    {
      std::lock_guard lock(script.mu);
      script.hold_manifest = false;
    }
    script.released.notify_all();
    running_.reset();
  }

  void serve() {
    auto& s = server.server();
    s.Get("/(stable|preview)/latest-mac.json",
          [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock lock(script.mu);
            ++script.manifest_requests;
            script.last_manifest_path = req.path;
            script.manifest_accept = req.get_header_value("Accept");
            script.released.wait(lock, [this] { return !script.hold_manifest; });
            res.status = script.manifest_status;
            if (script.manifest_status != 204) res.set_content(script.manifest, "application/json");
          });
    auto package_request = [this](const httplib::Request& req) {
      std::lock_guard lock(script.mu);
      ++script.package_requests;
      script.package_accept = req.get_header_value("Accept");
      return script.package;
    };
    s.Get("/pkg", [package_request](const httplib::Request& req, httplib::Response& res) {
      res.set_content(package_request(req), "application/octet-stream");
    });
    s.Get("/pkg-pieces", [package_request](const httplib::Request& req, httplib::Response& res) {
      auto body = std::make_shared<std::string>(package_request(req));
      res.set_content_provider(
          body->size(), "application/octet-stream",
          [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // Pieces of 30, 30, 40 and the rest, each sent on its own.
            const std::size_t size = offset < 60 ? 30 : offset < 100 ? 40 : body->size() - offset;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            sink.write(body->data() + offset, size);
            return true;
          });
    });
    s.Get("/pkg-no-length", [package_request](const httplib::Request& req, httplib::Response& res) {
      auto body = std::make_shared<std::string>(package_request(req));
      res.set_chunked_content_provider(
          "application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= body->size()) {
              sink.done();
              return true;
            }
            sink.write(body->data() + offset, std::min<std::size_t>(300, body->size() - offset));
            return true;
          });
    });
  }

  fs::path install_dir() const { return dir / "installed" / "app"; }

  // `folder`: the folder installations replace, install_dir() when none.
  void start(std::optional<fs::path> folder = std::nullopt) {
    auto [backend, driver] = fw::headless::make_backend();
    fw::Builder builder(std::move(backend));
    builder.manage(kavu::Wins{})
        .manage(kavu::UpdaterSettings{key_->pubkey(), folder.value_or(install_dir())})
        .setup([](fw::App& app) -> fw::Status {
          kavu::init_update_state(app);
          return {};
        })
        .invoke_handler(kavu::app_invoke_handler);
    auto context = testing_support::test_context();
    context.package_info.version = *fw::SemVer::parse("0.2.3");
    auto app = builder.build(std::move(context));
    ASSERT_TRUE(app) << app.error().description;
    running_ = std::make_unique<testing_support::RunningApp>(*app, driver);
    ASSERT_TRUE(driver.wait_until([&] { return app->try_state<kavu::Upd>() != nullptr; }));
    ASSERT_TRUE(app->create_window({.label = "main", .url = "kavu://app/"}));
  }
  fw::App& app() { return running_->app(); }

  // A file of `size` bytes signed with the test key; returns its signature.
  std::string signed_package(std::size_t size, std::string* bytes = nullptr) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7919) % 251);
    const fs::path file = dir / "package.bin";
    write_file(file, data);
    if (bytes) *bytes = data;
    return key_->sign(file);
  }
  // A real package of a folder, signed.
  std::string signed_folder_package(const std::string& program, std::string* bytes) {
    const fs::path tree = dir / "tree";
    write_file(tree / "bin" / "kavu-suite", program);
    const fs::path file = dir / "folder.tar.gz";
    run("tar -C '" + tree.string() + "' -czf '" + file.string() + "' .");
    *bytes = read_file(file);
    return key_->sign(file);
  }

  void offer(const std::string& version, const std::string& path, const std::string& signature,
             const std::string& package) {
    fw::Json manifest = {
        {"version", version},
        {"notes", "새 판 " + version},
        {"pub_date", "2026-12-01T00:00:00Z"},
        {"platforms",
         {{"darwin-x86_64-app", {{"url", server.base() + path}, {"signature", signature}}}}}};
    std::lock_guard lock(script.mu);
    script.manifest_status = 200;
    script.manifest = manifest.dump();
    script.package = package;
  }
  void answer_manifest(int status, std::string body) {
    std::lock_guard lock(script.mu);
    script.manifest_status = status;
    script.manifest = std::move(body);
  }

  // The "kavu://update" payloads the window received, from the `skip`th on.
  std::vector<fw::Json> events(std::size_t skip = 0) {
    std::vector<fw::Json> out;
    auto window = running_->driver().window("main");
    if (!window) return out;
    for (const auto& [name, payload] : window->events)
      if (name == kavu::kUpdateEvent) out.push_back(payload);
    if (skip < out.size())
      out.erase(out.begin(), out.begin() + static_cast<long>(skip));
    else
      out.clear();
    return out;
  }
  std::vector<std::string> phases(std::size_t skip = 0) {
    std::vector<std::string> out;
    for (const auto& e : events(skip)) out.push_back(e["phase"].get<std::string>());
    return out;
  }
  kavu::UpdateStatus status() { return kavu::status_snapshot(app()); }

  static std::unique_ptr<ScratchDir> shared_dir_;
  static std::unique_ptr<TestCa> ca_;
  static std::unique_ptr<KeyPair> key_;

  ScratchDir dir;
  ServerScript script;
  HttpsServer server{*ca_};
  ScopedEnv data_home{"XDG_DATA_HOME", (dir / "data").c_str()};
  ScopedEnv base{"KAVU_UPDATE_BASE_RUNTIME", server.base().c_str()};
  ScopedEnv trust{"SSL_CERT_FILE", ca_->ca_cert.c_str()};
  ScopedEnv proxy1{"https_proxy", nullptr};
  ScopedEnv proxy2{"HTTPS_PROXY", nullptr};
  ScopedEnv proxy3{"all_proxy", nullptr};
  ScopedEnv proxy4{"ALL_PROXY", nullptr};
  std::unique_ptr<testing_support::RunningApp> running_;
};

std::unique_ptr<ScratchDir> UpdateFlow::shared_dir_;
std::unique_ptr<TestCa> UpdateFlow::ca_;
std::unique_ptr<KeyPair> UpdateFlow::key_;

TEST_F(UpdateFlow, StartsIdleWithTheDefaultSettings) {
  start();
  const auto s = status();
  EXPECT_EQ(kavu::status_json(s).text,
            R"({"current":"0.2.3","phase":"idle","version":null,"notes":null,"progress":null,)"
            R"("error":null,"checked_at":null,"auto":true,"channel":"stable"})");
  auto reply = kavu::update_status(app());
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, kavu::status_json(s));
}

TEST_F(UpdateFlow, SameVersionAnd204AreLatest) {
  start();
  answer_manifest(200, R"({"version":"0.2.3","url":"https://x/y","signature":"s"})");
  auto reply = kavu::update_check(app());
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(fw::Json::parse(reply->text)["phase"], "latest");
  EXPECT_TRUE(fw::Json::parse(reply->text)["checked_at"].is_number_unsigned());
  EXPECT_EQ(seen(script.manifest_accept), "application/json");
  EXPECT_EQ(seen(script.last_manifest_path), "/stable/latest-mac.json");

  answer_manifest(204, "");
  ASSERT_TRUE(kavu::check_and_download(app()));
  EXPECT_EQ(status().phase, "latest");
  EXPECT_EQ(phases(), (std::vector<std::string>{"checking", "latest", "checking", "latest"}));
  EXPECT_EQ(seen(script.package_requests), 0);
}

TEST_F(UpdateFlow, DownloadsAnOlderVersionAndHoldsIt) {
  start();
  std::string package;
  const std::string signature = signed_package(500, &package);
  offer("0.2.2", "/pkg", signature, package);
  ASSERT_TRUE(kavu::check_and_download(app()));
  const auto ready = status();
  EXPECT_EQ(ready.phase, "ready");
  EXPECT_EQ(ready.version, "0.2.2");
  EXPECT_EQ(ready.notes, "새 판 0.2.2");
  EXPECT_EQ(ready.progress, 100.0);
  ASSERT_TRUE(ready.checked_at);
  EXPECT_EQ(seen(script.package_accept), "application/octet-stream");
  {
    auto& pending = *app().state<kavu::Upd>().pending;
    std::lock_guard lock(pending.mu);
    ASSERT_TRUE(pending.value);
    EXPECT_EQ(std::string(pending.value->bytes->begin(), pending.value->bytes->end()), package);
  }
  const auto downloading = events().at(1);
  EXPECT_EQ(downloading["phase"], "downloading");
  EXPECT_EQ(downloading["progress"].dump(), "0.0");

  // The same version again: "ready" at once, nothing downloaded, no new time.
  answer_manifest(204, "");
  ASSERT_TRUE(kavu::check_and_download(app()));
  const auto latest = status();
  offer("0.2.2", "/pkg", signature, package);
  {
    // Mark the time so that a new one would show.
    auto& held = *app().state<kavu::Upd>().status;
    std::lock_guard lock(held.mu);
    held.value.checked_at = 1;
  }
  ASSERT_TRUE(kavu::check_and_download(app()));
  EXPECT_EQ(seen(script.package_requests), 1);
  EXPECT_EQ(latest.phase, "latest");
  EXPECT_EQ(status().phase, "ready");
  EXPECT_EQ(status().checked_at, 1u);
  EXPECT_EQ(phases().back(), "ready");
}

TEST_F(UpdateFlow, ReportsProgressInFivePointSteps) {
  start();
  std::string package;
  offer("0.3.0", "/pkg-pieces", signed_package(1000, &package), package);
  ASSERT_TRUE(kavu::check_and_download(app()));
  std::vector<std::string> seen;
  for (const auto& e : events())
    seen.push_back(e["phase"].get<std::string>() + " " + e["progress"].dump());
  EXPECT_EQ(seen, (std::vector<std::string>{"checking null", "downloading 0.0", "downloading 6.0",
                                            "downloading 100.0", "ready 100.0"}));
}

TEST_F(UpdateFlow, WithoutALengthOnlyStartAndEndAreReported) {
  start();
  std::string package;
  offer("0.3.0", "/pkg-no-length", signed_package(1000, &package), package);
  ASSERT_TRUE(kavu::check_and_download(app()));
  std::vector<std::string> seen;
  for (const auto& e : events())
    seen.push_back(e["phase"].get<std::string>() + " " + e["progress"].dump());
  EXPECT_EQ(seen, (std::vector<std::string>{"checking null", "downloading 0.0", "ready 100.0"}));
}

TEST_F(UpdateFlow, FailuresEndInErrorWithTheirTexts) {
  start();
  std::string package;
  const std::string signature = signed_package(200, &package);
  std::string tampered = package;
  tampered[10] ^= 1;
  const std::string good_base = server.base();

  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"http base", [&] { ::setenv("KAVU_UPDATE_BASE_RUNTIME", "http://127.0.0.1:1/", 1); },
       "The configured updater endpoint must use a secure protocol like `https`."},
      {"empty base", [&] { ::setenv("KAVU_UPDATE_BASE_RUNTIME", "", 1); },
       "/stable/latest-mac.json: relative URL without a base"},
      {"server error", [&] { answer_manifest(500, "oops"); },
       "Could not fetch a valid release JSON from the remote"},
      {"no platform",
       [&] {
         answer_manifest(200, R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"u",)"
                              R"("signature":"s"}}})");
       },
       "None of the fallback platforms `[\"darwin-x86_64-app\", \"darwin-x86_64\"]` were found in "
       "the response `platforms` object"},
      {"no url", [&] { answer_manifest(200, R"({"version":"0.3.0","signature":"s"})"); },
       "the `url` field was not set on the updater response"},
      {"no signature",
       [&] { answer_manifest(200, R"({"version":"0.3.0","url":"https://127.0.0.1/x"})"); },
       "the `signature` field was not set on the updater response"},
      {"404 package", [&] { offer("0.3.0", "/missing", signature, package); },
       "Download request failed with status: 404 Not Found"},
      {"tampered package", [&] { offer("0.3.0", "/pkg", signature, tampered); },
       "The signature verification failed"},
  };
  for (const auto& c : cases) {
    ::setenv("KAVU_UPDATE_BASE_RUNTIME", good_base.c_str(), 1);
    c.arrange();
    const std::size_t before = events().size();
    auto reply = kavu::update_check(app());
    ASSERT_FALSE(reply) << c.name;
    EXPECT_EQ(reply.error(), c.message) << c.name;
    const auto s = status();
    EXPECT_EQ(s.phase, "error") << c.name;
    EXPECT_EQ(s.error, c.message) << c.name;
    EXPECT_TRUE(s.checked_at) << c.name;
    EXPECT_EQ(phases(before).front(), "checking") << c.name;
    EXPECT_EQ(phases(before).back(), "error") << c.name;
  }
  // A failed download keeps what was held before.
  {
    auto& pending = *app().state<kavu::Upd>().pending;
    std::lock_guard lock(pending.mu);
    EXPECT_FALSE(pending.value);
  }
}

TEST_F(UpdateFlow, TwoChecksAtOnceSendOneRequest) {
  start();
  answer_manifest(204, "");
  {
    std::lock_guard lock(script.mu);
    script.hold_manifest = true;
  }
  auto first = std::async(std::launch::async, [this] { return kavu::update_check(app()); });
  ASSERT_TRUE(running_->driver().wait_until([&] {
    std::lock_guard lock(script.mu);
    return script.manifest_requests == 1;
  }));
  auto second = kavu::update_check(app());
  ASSERT_TRUE(second);
  EXPECT_EQ(fw::Json::parse(second->text)["phase"], "checking");
  {
    std::lock_guard lock(script.mu);
    script.hold_manifest = false;
  }
  script.released.notify_all();
  auto first_reply = first.get();
  ASSERT_TRUE(first_reply);
  EXPECT_EQ(fw::Json::parse(first_reply->text)["phase"], "latest");
  EXPECT_EQ(seen(script.manifest_requests), 1);
}

// The page's view: the answer to a page call as the text the page reads.
std::string page_answer(fw::Responder::Outcome outcome) {
  if (!outcome.ok) return "rejected: " + outcome.error;
  if (auto* text = std::get_if<fw::JsonText>(&outcome.value)) return text->text;
  if (auto* json = std::get_if<fw::Json>(&outcome.value)) return json->dump();
  return "bytes";
}

TEST_F(UpdateFlow, PageCallsOfUpdateCheckAreAnsweredAndASecondOneAtOnce) {
  start();
  answer_manifest(204, "");
  {
    std::lock_guard lock(script.mu);
    script.hold_manifest = true;
  }
  auto& driver = running_->driver();
  auto first = driver.invoke("main", "update_check");
  ASSERT_TRUE(driver.wait_until([&] {
    std::lock_guard lock(script.mu);
    return script.manifest_requests == 1;
  }));
  auto second = driver.invoke("main", "update_check");
  ASSERT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const auto second_answer = fw::Json::parse(page_answer(second.get()), nullptr, false);
  EXPECT_EQ(second_answer.value("phase", ""), "checking") << second_answer.dump();
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  {
    std::lock_guard lock(script.mu);
    script.hold_manifest = false;
  }
  script.released.notify_all();
  ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const std::string first_answer = page_answer(first.get());
  EXPECT_EQ(first_answer, kavu::status_json(status()).text);
  EXPECT_EQ(fw::Json::parse(first_answer)["phase"], "latest");
  EXPECT_EQ(seen(script.manifest_requests), 1);

  // A failed check rejects the call with its message.
  answer_manifest(500, "");
  auto failed = driver.invoke("main", "update_check");
  ASSERT_EQ(failed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(page_answer(failed.get()),
            "rejected: Could not fetch a valid release JSON from the remote");
}

TEST_F(UpdateFlow, TheSchedulerChecksAfterTheFirstDelayWhenAutoIsOn) {
  ScopedEnv first("KAVU_UPDATE_FIRST_SECS", "+0");
  answer_manifest(204, "");
  start();
  kavu::update_scheduler(app());
  ASSERT_TRUE(running_->driver().wait_until([&] { return status().phase == "latest"; }));
  EXPECT_EQ(seen(script.manifest_requests), 1);
}

TEST_F(UpdateFlow, ChannelsAndSettings) {
  write_file(dir / "data" / "com.example.test" / "update.json",
             R"({"auto":false,"channel":"beta"})");
  start();
  EXPECT_EQ(status().channel, "beta");
  EXPECT_FALSE(status().auto_mode);
  answer_manifest(204, "");
  ::setenv("KAVU_UPDATE_BASE_RUNTIME", (server.base() + "///").c_str(), 1);
  ASSERT_TRUE(kavu::check_and_download(app()));
  EXPECT_EQ(seen(script.last_manifest_path), "/stable/latest-mac.json");
  EXPECT_EQ(status().channel, "beta");

  auto reply = kavu::update_settings(app(), true, "preview");
  ASSERT_TRUE(reply);
  EXPECT_EQ(fw::Json::parse(reply->text)["channel"], "preview");
  EXPECT_EQ(read_file(dir / "data" / "com.example.test" / "update.json"),
            R"({"auto":true,"channel":"preview"})");
  ASSERT_TRUE(kavu::check_and_download(app()));
  EXPECT_EQ(seen(script.last_manifest_path), "/preview/latest-mac.json");

  const std::size_t before = events().size();
  reply = kavu::update_settings(app(), false, "Preview");
  ASSERT_TRUE(reply);
  EXPECT_EQ(fw::Json::parse(reply->text)["channel"], "stable");
  EXPECT_EQ(fw::Json::parse(reply->text)["auto"], false);
  EXPECT_EQ(events(before).size(), 1u);
  EXPECT_EQ(read_file(dir / "data" / "com.example.test" / "update.json"),
            R"({"auto":false,"channel":"stable"})");

  // A write that fails rejects and changes nothing.
  fs::remove(dir / "data" / "com.example.test" / "update.json");
  fs::create_directory(dir / "data" / "com.example.test" / "update.json");
  auto refused = kavu::update_settings(app(), true, "preview");
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
  EXPECT_EQ(status().channel, "stable");
}

TEST_F(UpdateFlow, WithoutADataFolderSettingsAreNotStoredButStillApplied) {
  start();
  ScopedEnv no_data("XDG_DATA_HOME", nullptr);
  ScopedEnv no_home("HOME", nullptr);
  EXPECT_FALSE(kavu::settings_path(app()));
  auto reply = kavu::update_settings(app(), false, "preview");
  ASSERT_TRUE(reply);
  EXPECT_EQ(fw::Json::parse(reply->text)["auto"], false);
  EXPECT_EQ(fw::Json::parse(reply->text)["channel"], "preview");
  const auto settings = kavu::load_settings(app());
  EXPECT_TRUE(settings.auto_mode);
  EXPECT_EQ(settings.channel, "stable");
}

TEST_F(UpdateFlow, ApplyRefusesDirtyWindowsAndAnEmptyHold) {
  start();
  auto& wins = *app().state<kavu::Wins>().wins;
  {
    std::lock_guard lock(wins.mu);
    wins.records["doc-1"] = {};
    wins.records["doc-2"].dirty = true;
  }
  std::string package;
  offer("0.3.0", "/pkg", signed_package(100, &package), package);
  ASSERT_TRUE(kavu::check_and_download(app()));

  auto dirty = kavu::update_apply(app());
  ASSERT_FALSE(dirty);
  EXPECT_EQ(dirty.error(), "dirty");
  EXPECT_EQ(status().phase, "ready");
  {
    std::lock_guard lock(wins.mu);
    wins.records["doc-2"].dirty = false;
  }
  // The held bytes are no gzip tar, so the installation fails and the hold
  // is gone; the status stays "ready".
  auto failed = kavu::update_apply(app());
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("The update package is not a gzip tar archive"))
      << failed.error();
  EXPECT_EQ(read_file(install_dir() / "bin" / "kavu-suite"), "old program");
  auto nothing = kavu::update_apply(app());
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), "받아 둔 새 판이 없습니다");
  EXPECT_EQ(status().phase, "ready");
}

TEST_F(UpdateFlow, InstallsOnExitOnlyWithAutoOn) {
  start();
  std::string package;
  const std::string signature = signed_folder_package("new program", &package);
  offer("0.3.0", "/pkg", signature, package);

  ASSERT_TRUE(kavu::update_settings(app(), false, "stable"));
  ASSERT_TRUE(kavu::check_and_download(app()));
  kavu::install_on_exit(app());
  EXPECT_EQ(read_file(install_dir() / "bin" / "kavu-suite"), "old program");

  ASSERT_TRUE(kavu::update_settings(app(), true, "stable"));
  kavu::install_on_exit(app());
  EXPECT_EQ(read_file(install_dir() / "bin" / "kavu-suite"), "new program");
  // Taken: a second exit finds nothing.
  auto& pending = *app().state<kavu::Upd>().pending;
  std::lock_guard lock(pending.mu);
  EXPECT_FALSE(pending.value);
}

// The issue this guards: the quit's installation replaced the folder above
// bin/, a shared prefix with other programs and the application's data in it.
// Whatever folder the updater is pointed at, only the application's own
// marked folder is replaced; here nothing anywhere changes.
TEST_F(UpdateFlow, OnExitNoFolderButTheApplicationsOwnIsReplaced) {
  std::string package;
  const std::string signature = signed_folder_package("new program", &package);
  const fs::path prefix = dir / "prefix";
  write_file(prefix / "bin" / "kavu-suite", "old program");
  write_file(prefix / "bin" / "other-tool", "#!/bin/sh\n");
  write_file(prefix / "lib" / "other-tool" / "libother.so.1", "other library");
  write_file(prefix / "share" / "other-tool" / "data.txt", "other data");
  write_file(prefix / "share" / "com.example.test" / "recent.json", "[]");
  write_file(prefix / "share" / "com.example.test" / "notes" / "a.md", "# 메모");
  // Someone marked a prefix as the application's; it holds the data all the same.
  const fs::path marked = dir / "marked";
  write_file(marked / "app-identifier", "com.example.test\n");
  write_file(marked / "kavu-suite", "old program");
  write_file(marked / "share" / "com.example.test" / "recent.json", "[]");

  struct Case {
    fs::path folder;
    fs::path data_home;
    std::string why;
  };
  const Case cases[] = {
      {prefix / "bin", prefix / "share", "it is not the application's own folder"},
      {prefix, prefix / "share", "it holds a shared folder"},
      {marked, marked / "share", "it holds a shared folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    ScopedEnv data("XDG_DATA_HOME", c.data_home.c_str());
    const std::string before_prefix = tree_text(prefix);
    const std::string before_marked = tree_text(marked);
    start(c.folder);
    offer("0.3.0", "/pkg", signature, package);
    ASSERT_TRUE(kavu::check_and_download(app()));
    ::testing::internal::CaptureStderr();
    kavu::install_on_exit(app());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("[kavu-app] 닫을 때 업데이트: The update cannot replace " +
                                c.folder.string()))
        << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
    EXPECT_EQ(tree_text(prefix), before_prefix);
    EXPECT_EQ(tree_text(marked), before_marked);
    running_.reset();
  }
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

TEST_F(UpdateFlow, InstallFailureOnExitGoesToStandardError) {
  start();
  std::string package;
  offer("0.3.0", "/pkg", signed_package(100, &package), package);
  ASSERT_TRUE(kavu::check_and_download(app()));
  ::testing::internal::CaptureStderr();
  kavu::install_on_exit(app());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("[kavu-app] 닫을 때 업데이트: The update package is not a gzip tar"))
      << err;
  EXPECT_TRUE(err.ends_with("\n"));
}

}  // namespace
