// Reveal and openUrl hand paths and addresses to a fake `xdg-open` placed
// first on PATH; no bus offers a file manager here, so reveal falls back to
// opening the folder.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>

#include "../commands/command_app.hpp"

using namespace testing_support;

namespace {

// Our children that have ended but were never reaped.
int zombie_children() {
  int zombies = 0;
  const std::string me = std::to_string(::getpid());
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  while (const dirent* entry = ::readdir(proc)) {
    const std::string_view name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const std::string stat = read_file(fs::path("/proc") / entry->d_name / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    // After the name: " <state> <ppid> ..."
    const char state = stat[close + 2];
    const std::string rest = stat.substr(close + 4);
    const std::string ppid = rest.substr(0, rest.find(' '));
    if (ppid == me && state == 'Z') ++zombies;
  }
  ::closedir(proc);
  return zombies;
}

class Desktop : public CommandApp {
 protected:
  void SetUp() override {
    CommandApp::SetUp();
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    old_bus_ =
        std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    const fs::path bin = root() / "bin";
    write_file(bin / "xdg-open",
               "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$KAVU_FAKE_OPEN_OUT.part\"\n"
               "mv \"$KAVU_FAKE_OPEN_OUT.part\" \"$KAVU_FAKE_OPEN_OUT\"\n");
    fs::permissions(bin / "xdg-open", fs::perms(0755));
    setenv("PATH", (bin.string() + ":" + old_path_).c_str(), 1);
    setenv("KAVU_FAKE_OPEN_OUT", (root() / "opened.txt").c_str(), 1);
    // No file manager on a bus that does not exist.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root() / "no-bus").string()).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    if (old_bus_.empty()) {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
      setenv("DBUS_SESSION_BUS_ADDRESS", old_bus_.c_str(), 1);
    }
    CommandApp::TearDown();
  }

  // The arguments the fake opener was started with, one per line.
  std::string opened() {
    const fs::path out = root() / "opened.txt";
    EXPECT_TRUE(driver().wait_until([&] { return fs::exists(out); })) << "xdg-open never ran";
    std::string text = read_file(out);
    fs::remove(out);
    return text;
  }

  std::string old_path_;
  std::string old_bus_;
};

TEST_F(Desktop, OpenUrlStartsTheOpenerForAcceptedAddressesOnly) {
  for (const std::string url : {"https://example.org/a?b=c d", "http://x", "mailto:a@b.c",
                                "tel:+821", "ms-settings:defaultapps"}) {
    EXPECT_EQ(json_of(native("open_url", {{"url", url}})), fw::Json::object());
    EXPECT_EQ(opened(), url + "\n");
  }
  for (const std::string url : {"HTTPS://x", "file:///etc/passwd", " https://x", "javascript:1",
                                "-https://x", "ms-settings:other"})
    EXPECT_EQ(error_of(native("open_url", {{"url", url}})), "열 수 없는 주소입니다") << url;
  EXPECT_EQ(error_of(native("open_url", {{"url", ""}})), "url 이 없습니다");
  EXPECT_EQ(error_of(native("open_url", fw::Json::array())), "url 이 없습니다");
  EXPECT_TRUE(driver().wait_until([] { return zombie_children() == 0; }));
}

TEST_F(Desktop, OpenUrlReportsAnOpenerThatCannotStart) {
  setenv("PATH", (root() / "empty").c_str(), 1);
  EXPECT_EQ(error_of(native("open_url", {{"url", "https://x"}})),
            "No such file or directory (os error 2)");
}

TEST_F(Desktop, RevealOpensTheNearestExistingFolder) {
  const fs::path folder = root() / "docs dir";
  write_file(folder / "a.hwp", "x");
  // A file: with no file manager on the bus, its folder opens.
  EXPECT_EQ(json_of(native("reveal", {{"uri", "file://" + root().string() + "/docs%20dir/a.hwp"}})),
            fw::Json::object());
  EXPECT_EQ(opened(), folder.string() + "\n");
  // A folder opens as itself; a deleted file's folder opens instead.
  EXPECT_TRUE(native("reveal", {{"uri", folder.string()}}).ok);
  EXPECT_EQ(opened(), folder.string() + "\n");
  EXPECT_TRUE(native("reveal", {{"uri", (folder / "gone" / "deeper.pdf").string()}}).ok);
  EXPECT_EQ(opened(), folder.string() + "\n");
  EXPECT_TRUE(driver().wait_until([] { return zombie_children() == 0; }));
}

TEST_F(Desktop, RevealRefusals) {
  EXPECT_EQ(error_of(native("reveal", {{"uri", ""}})), "uri 가 없습니다");
  EXPECT_EQ(error_of(native("reveal", {{"uri", "relative/a.pdf"}})), "파일 경로가 아닙니다");
  EXPECT_EQ(error_of(native("reveal", {{"uri", "file://host/a.pdf"}})), "파일 경로가 아닙니다");
  EXPECT_FALSE(fs::exists(root() / "opened.txt"));
}

}  // namespace
