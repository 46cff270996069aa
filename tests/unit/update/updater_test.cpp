// The framework's updater on its own: URLs, signatures made by `minisign`,
// unpacking and replacing an installed folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "fw/updater.hpp"
#include "update/update_support.hpp"

namespace {

using namespace update_testing;
namespace up = fw::updater;

// On success href is the normalised form. Whitespace is trimmed, scheme and host are lowercased,
// the default port 443 and the fragment are dropped, spaces are percent-encoded, short or hex IPv4
// becomes dotted decimal, and a bare authority gains "/". Input with no scheme fails as relative.
TEST(UpdaterUrl, ParsesOrExplains) {
  struct Case {
    std::string input;
    std::string href_or_error;
    bool ok;
  };
  const Case cases[] = {
      {"https://example.com/suite/stable/latest-mac.json",
       "https://example.com/suite/stable/latest-mac.json", true},
      {"  HTTPS://Example.COM:443/a b/x.json#frag ", "https://example.com/a%20b/x.json", true},
      {"https://127.0.0.1:8443/x", "https://127.0.0.1:8443/x", true},
      {"https://0x7f.1:8443/x", "https://127.0.0.1:8443/x", true},
      {"https://[::1]:8443", "https://[::1]:8443/", true},
      {"http://example.com/x", "http://example.com/x", true},
      {"/stable/latest-mac.json", "relative URL without a base", false},
      {"", "relative URL without a base", false},
      {"example.com/x", "relative URL without a base", false},
      {"https:///x", "https://x/", true},
      // Other schemes take exactly two slashes before the authority (found by fuzzing).
      {"foo:////x/y", "foo:////x/y", true},
      {"httpshttps:///", "httpshttps:///", true},
      {"https://:443/x", "empty host", false},
      {"https://example.com:99999/", "invalid port number", false},
      {"https://example.com:8a/", "invalid port number", false},
      {"https://1.2.3.256/", "invalid IPv4 address", false},
      {"https://[::g]/", "invalid IPv6 address", false},
      {"https://exa mple.com/", "invalid domain character", false},
      {"https://bücher.example/", "invalid international domain name", false},
  };
  for (const auto& c : cases) {
    auto url = up::parse_url(c.input);
    if (c.ok) {
      // Printing url.error() names the reason when a valid address is refused.
      ASSERT_TRUE(url) << c.input << ": " << url.error();
      EXPECT_EQ(url->href, c.href_or_error) << c.input;
    } else {
      ASSERT_FALSE(url) << c.input;
      EXPECT_EQ(url.error(), c.href_or_error) << c.input;
    }
  }
}

// The parser accepts http, but build refuses it as insecure. Parse failures are reported with the
// endpoint text and a colon in front.
TEST(UpdaterUrl, BuildRefusesInsecureAndBrokenEndpoints) {
  ScratchDir dir;
  KeyPair key(dir / "k");
  up::Config config;
  config.pubkey = key.pubkey();
  config.endpoints = {"http://127.0.0.1:1/stable/latest-mac.json"};
  auto insecure = up::Updater::build(config);
  ASSERT_FALSE(insecure);
  EXPECT_EQ(insecure.error(),
            "The configured updater endpoint must use a secure protocol like `https`.");

  config.endpoints = {"/stable/latest-mac.json"};
  auto relative = up::Updater::build(config);
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error(), "/stable/latest-mac.json: relative URL without a base");
}

// dir is declared before key and file because both are initialised from it. SetUp writes data to
// file, so minisign signs exactly the bytes that bytes() returns.
class UpdaterSignature : public ::testing::Test {
 protected:
  ScratchDir dir;
  KeyPair key{dir / "k"};
  std::string data = "the package bytes";
  fs::path file = dir / "package.tar.gz";
  fw::Bytes bytes() const { return fw::Bytes(data.begin(), data.end()); }
  up::PublicKey public_key() const {
    auto parsed = up::parse_public_key(key.pubkey());
    // EXPECT is used here because ASSERT cannot appear in a function that returns a value.
    EXPECT_TRUE(parsed) << parsed.error();
    return *parsed;
  }
  void SetUp() override { write_file(file, data); }
};

// key.sign returns the .minisig file as base64, the form verify_signature takes.
TEST_F(UpdaterSignature, AcceptsWhatMinisignSigns) {
  const std::string signature = key.sign(file);
  EXPECT_TRUE(up::verify_signature(public_key(), bytes(), signature));
}

TEST_F(UpdaterSignature, RefusesChangesOtherKeysAndMalformedText) {
  const std::string signature = key.sign(file);

  fw::Bytes changed = bytes();
  // Flipping one bit keeps the length the same, so only the signature itself can reveal the
  // change.
  changed[3] ^= 1;
  auto tampered = up::verify_signature(public_key(), changed, signature);
  ASSERT_FALSE(tampered);
  EXPECT_EQ(tampered.error(), "The signature verification failed");

  KeyPair other(dir / "other");
  // The other key signs the same file. The error is distinct from a plain failed verification and
  // names the key mismatch.
  auto wrong_key = up::verify_signature(public_key(), bytes(), other.sign(file));
  ASSERT_FALSE(wrong_key);
  EXPECT_EQ(wrong_key.error(),
            "The signature was created with a different key than the one provided");

  // Text that is not base64, a single line, and four lines whose signature parts are too short are
  // all refused with the same message prefix.
  for (const std::string& bad :
       {std::string("not base64!"), base64("just one line\n"),
        base64("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n")}) {
    auto malformed = up::verify_signature(public_key(), bytes(), bad);
    ASSERT_FALSE(malformed) << bad;
    EXPECT_TRUE(malformed.error().starts_with("The signature is malformed")) << malformed.error();
  }
}

TEST_F(UpdaterSignature, RefusesAChangedTrustedCommentAndLegacySignatures) {
  // The decoded signature file with its trusted comment edited.
  key.sign(file);
  // The raw .minisig file is read back because sign returns only its base64 form.
  std::string sig_file = read_file(file.string() + ".minisig");
  const auto at = sig_file.find("test release");
  ASSERT_NE(at, std::string::npos);
  // Replacing four characters with four keeps the file's shape. Only the global signature, which
  // covers the trusted comment, fails.
  sig_file.replace(at, 4, "TEST");
  auto changed = up::verify_signature(public_key(), bytes(), base64(sig_file));
  ASSERT_FALSE(changed);
  EXPECT_NE(changed.error().find("trusted comment"), std::string::npos);

  // A legacy signature signs the file directly instead of its hash, and verify_signature refuses
  // that form by name.
  auto legacy = up::verify_signature(public_key(), bytes(), key.sign(file, true));
  ASSERT_FALSE(legacy);
  EXPECT_NE(legacy.error().find("legacy"), std::string::npos);
}

// A folder standing for an installed application, and packages of it.
class UpdaterInstall : public ::testing::Test {
 protected:
  ScratchDir dir;
  fs::path target = dir / "app";
  // The owner's id must match the marker written in SetUp, and its empty list means no kept
  // folders.
  up::Owner owner{"com.example.test", {}};

  void SetUp() override {
    // The old tree holds a program, a file that only the old version has, and a marker with the
    // owner id and a trailing newline.
    write_file(target / "bin" / "kavu-suite", "old program");
    write_file(target / "share" / "old-only.txt", "old");
    write_file(target / std::string(up::kMarkerName), "com.example.test\n");
  }

  // A gzip tar of `tree`'s contents, made by tar.
  fw::Bytes package_of(const fs::path& tree) {
    const fs::path out = dir / "pkg.tar.gz";
    // Archiving "." stores relative entry names. The package goes to the same path each call and
    // overwrites the last one.
    run("tar -C '" + tree.string() + "' -czf '" + out.string() + "' .");
    const std::string text = read_file(out);
    return fw::Bytes(text.begin(), text.end());
  }

  // Gzip tars made by Python's tarfile, which writes any name or type: one
  // package per list of entries (one run, as Python starts slowly here).
  std::vector<fw::Bytes> crafted(const std::vector<std::string>& entry_lists) {
    // For kinds other than regular files, add() gives a zero size and no data. Each list is
    // spliced in as add's arguments after bin/kavu-suite, so a list can close the call with ") ;
    // add(t, " and add further entries, as the cases below do.
    std::string script =
        "import io, tarfile\n"
        "def add(t, name, data=b'', kind=tarfile.REGTYPE, link=''):\n"
        "    i = tarfile.TarInfo(name); i.type = kind; i.linkname = link\n"
        "    i.size = len(data) if kind == tarfile.REGTYPE else 0; i.mode = 0o755\n"
        "    t.addfile(i, io.BytesIO(data) if kind == tarfile.REGTYPE else None)\n";
    // One script writes every package, and file i matches entry_lists[i].
    for (std::size_t i = 0; i < entry_lists.size(); ++i) {
      const fs::path out = dir / ("crafted" + std::to_string(i) + ".tar.gz");
      script += "t = tarfile.open('" + out.string() + "', 'w:gz')\n";
      script += "add(t, 'bin/kavu-suite', b'new program')\n";
      script += "add(t, " + entry_lists[i] + ")\n";
      script += "t.close()\n";
    }
    const fs::path script_path = dir / "craft.py";
    write_file(script_path, script);
    run("python3 '" + script_path.string() + "'");
    std::vector<fw::Bytes> packages;
    for (std::size_t i = 0; i < entry_lists.size(); ++i) {
      const std::string text = read_file(dir / ("crafted" + std::to_string(i) + ".tar.gz"));
      packages.emplace_back(text.begin(), text.end());
    }
    return packages;
  }

  // Checks that the old program and the old-only file remain, and that no entry starting with
  // ".app." was left in the scratch folder beside target.
  void expect_untouched() {
    EXPECT_EQ(read_file(target / "bin" / "kavu-suite"), "old program");
    EXPECT_TRUE(fs::exists(target / "share" / "old-only.txt"));
    // Nothing is left beside the folder.
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().filename().string().starts_with(".app.")) ++entries;
    EXPECT_EQ(entries, 0u);
  }
};

TEST_F(UpdaterInstall, ReplacesTheFolderWithThePackage) {
  const fs::path tree = dir / "tree";
  write_file(tree / "bin" / "kavu-suite", "new program");
  // owner_all gives only the owner read, write and execute, so the check below shows the exec bit
  // survives unpacking.
  fs::permissions(tree / "bin" / "kavu-suite", fs::perms::owner_all);
  fs::create_directory_symlink("bin", tree / "link-to-bin");
  // A link through a link that stays inside is fine.
  fs::create_symlink("link-to-bin/kavu-suite", tree / "link-to-program");
  write_file(tree / "share" / "new.txt", "new");
  // After a successful install, old-only.txt is gone and new.txt is present. This shows the folder
  // is replaced as a whole rather than merged.
  auto installed = up::detail::install_folder(package_of(tree), target, owner);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(target / "bin" / "kavu-suite"), "new program");
  EXPECT_EQ(read_file(target / "link-to-bin" / "kavu-suite"), "new program");
  EXPECT_EQ(read_file(target / "link-to-program"), "new program");
  // The package has no marker; the installed folder gets one for the next update.
  EXPECT_EQ(read_file(target / std::string(up::kMarkerName)), "com.example.test\n");
  EXPECT_TRUE(fs::exists(target / "share" / "new.txt"));
  EXPECT_FALSE(fs::exists(target / "share" / "old-only.txt"));
  EXPECT_TRUE((fs::status(target / "bin" / "kavu-suite").permissions() & fs::perms::owner_exec) !=
              fs::perms::none);
  // Any staging or backup folder made beside target is removed after success.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".app.")) << entry.path();
}

TEST_F(UpdaterInstall, RefusesDangerousEntriesBeforeChangingAnything) {
  // Each package must be refused with the given message prefix, leave target untouched, and create
  // no escaped.txt. The combined-link cases show links are resolved together. For example, d -> .
  // and e -> d/.. gives e = ./.., which is outside. Likewise, x -> .. makes b -> x/y/.. resolve to
  // ../y/.. and so to "..". The hard link h copies s/t/l's relative target "../.." to the top
  // level, where it leads out.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"'../escaped.txt', b'x'", "The update package holds an entry outside"},
      {"'share/../../escaped.txt', b'x'", "The update package holds an entry outside"},
      {"'/tmp/kavu-absolute.txt', b'x'", "The update package holds an entry with an absolute"},
      {"'evil', kind=tarfile.SYMTYPE, link='../../etc'", "The update package holds a link"},
      {"'evil', kind=tarfile.SYMTYPE, link='/etc/passwd'", "The update package holds a link"},
      {"'hard', kind=tarfile.LNKTYPE, link='../outside'", "The update package holds a link"},
      {"'dev', kind=tarfile.CHRTYPE", "The update package holds a device"},
      {"'fifo', kind=tarfile.FIFOTYPE", "The update package holds a device"},
      // Links that look harmless one by one but lead out together, in either order.
      {"'d', kind=tarfile.SYMTYPE, link='.'); add(t, 'e', kind=tarfile.SYMTYPE, link='d/..'",
       "The update package holds a link that points outside"},
      {"'e', kind=tarfile.SYMTYPE, link='d/..'); add(t, 'd', kind=tarfile.SYMTYPE, link='.'",
       "The update package holds a link that points outside"},
      {"'a', kind=tarfile.SYMTYPE, link='b/c'); add(t, 'b', kind=tarfile.SYMTYPE, link='x/y/..'); "
       "add(t, 'x', kind=tarfile.SYMTYPE, link='..'",
       "The update package holds a link that points outside"},
      {"'loop', kind=tarfile.SYMTYPE, link='loop/x'",
       "The update package holds a link that points"},
      // Writing through a link, or copying a link elsewhere by a hard link.
      {"'l', kind=tarfile.SYMTYPE, link='bin'); add(t, 'l/kavu-suite', b'x'",
       "The update package holds an entry inside one of its links"},
      {"'s/t/l', kind=tarfile.SYMTYPE, link='../..'); add(t, 'h', kind=tarfile.LNKTYPE, "
       "link='s/t/l'",
       "The update package holds a link that points outside"},
      {"'bin', kind=tarfile.SYMTYPE, link='.'",
       "The update package holds an entry inside one of its links"},
      {"'d', kind=tarfile.SYMTYPE, link='bin'); add(t, 'd', kind=tarfile.DIRTYPE",
       "The update package holds a link that takes the place"},
  };
  std::vector<std::string> entries;
  for (const auto& c : cases) entries.push_back(c.first);
  // One Python run builds every package, and packages[i] belongs to cases[i].
  const auto packages = crafted(entries);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto installed = up::detail::install_folder(packages[i], target, owner);
    ASSERT_FALSE(installed) << cases[i].first;
    EXPECT_TRUE(installed.error().starts_with(cases[i].second)) << installed.error();
    expect_untouched();
    EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
  }
  // Four bytes that are not gzip are refused before anything changes.
  auto not_gzip = up::detail::install_folder(fw::Bytes{'n', 'o', 'p', 'e'}, target, owner);
  ASSERT_FALSE(not_gzip);
  expect_untouched();
  // A damaged gzip stream that the archive reader refuses without a text (found by fuzzing).
  const fw::Bytes damaged = {
      0x1f, 0x8b, 0x08, 0x00, 0xc4, 0xcb, 0x23, 0x6b, 0x02, 0xff, 0xed, 0xd3, 0x31, 0x0a,
      0x80, 0x30, 0x10, 0x44, 0xd1, 0x3d, 0x8a, 0x17, 0x10, 0x13, 0x89, 0x7a, 0x9e, 0x04,
      0x2c, 0x82, 0x62, 0xa1, 0x46, 0x3c, 0xbe, 0x8b, 0x95, 0x08, 0x62, 0x15, 0x1b, 0xff,
      0x6b, 0x66, 0xd8, 0x66, 0xaa, 0x0d, 0x71, 0xaa, 0x06, 0xbf, 0xa5, 0x49, 0xed, 0x71,
      0x72, 0x0b, 0x25, 0xa3, 0x5a, 0xe7, 0xce, 0x54, 0xf7, 0x54, 0xf6, 0xd2, 0xf5, 0x6e,
      0x4d, 0x53, 0x3b, 0x29, 0x8c, 0x7c, 0x20, 0x2d, 0xab, 0x9f, 0x75, 0x5e, 0xfe, 0x69,
      0x17, 0xfc, 0xd9, 0x18, 0x43, 0xf6, 0x8d, 0xf7, 0xff, 0xbf, 0xf7, 0xce, 0xda, 0x4e,
      0x8a, 0x3a, 0xc4, 0x89, 0x71, 0xed, 0x25, 0x0b, 0xa3, 0x5a, 0xe7, 0x89, 0xff, 0x07,
      0x00, 0x00, 0x00, 0x00, 0x9e, 0x1d, 0xb0, 0x47, 0xf8, 0xfd, 0x00, 0x28, 0x00, 0x00};
  auto broken = up::detail::install_folder(damaged, target, owner);
  ASSERT_FALSE(broken);
  // Even when the reader gives no message of its own, the error keeps this fixed prefix.
  EXPECT_TRUE(broken.error().starts_with("The update package is not a gzip tar archive: "))
      << broken.error();
  expect_untouched();
}

// replace_folder takes the rename function as a parameter, so a failure can be injected at a
// chosen call. In both scenarios the second rename is the move of the staged folder into place.
TEST_F(UpdaterInstall, PutsTheOldFolderBackWhenTheSwapFails) {
  const fs::path staged = dir / "staged";
  write_file(staged / "bin" / "kavu-suite", "new program");
  int calls = 0;
  // The second rename (new folder into place) fails; the rest are real.
  auto second_fails = [&](const fs::path& from, const fs::path& to) -> std::error_code {
    // calls counts across every rename in one replace_folder run, so only the second fails and the
    // third, which moves the old folder back, is real.
    if (++calls == 2) return std::make_error_code(std::errc::device_or_resource_busy);
    return up::detail::system_rename(from, to);
  };
  auto replaced = up::detail::replace_folder(staged, target, second_fails);
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error(), "Failed to move the new app into place");
  expect_untouched();

  // When the old folder cannot be put back either, the message says where it is.
  calls = 0;
  auto restore_fails = [&](const fs::path& from, const fs::path& to) -> std::error_code {
    // With >= 2, the move back fails too. The error then ends with the path where the old folder
    // sits, which is read back to show the old program is still there.
    if (++calls >= 2) return std::make_error_code(std::errc::device_or_resource_busy);
    return up::detail::system_rename(from, to);
  };
  auto lost = up::detail::replace_folder(staged, target, restore_fails);
  ASSERT_FALSE(lost);
  const std::string prefix =
      "failed to install the update and to restore the previous app, which was left at ";
  ASSERT_TRUE(lost.error().starts_with(prefix)) << lost.error();
  const fs::path left_at = lost.error().substr(prefix.size());
  EXPECT_EQ(read_file(left_at / "bin" / "kavu-suite"), "old program");
}

}  // namespace

namespace {

// The started shell writes "after" only if the exited file exists. The forked child creates that
// file 100 ms after start_after_exit returns and just before it ends. So "after" shows the program
// ran only once the child had exited.
TEST(UpdaterRestart, StartsTheProgramOnlyAfterTheProcessHasEnded) {
  update_testing::ScratchDir dir;
  const auto exited = dir / "exited";
  const auto out = dir / "out";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With sh -c, the first word after the script becomes $0 and the next becomes $1, so the
    // exited and out paths arrive as "$0" and "$1".
    auto started = fw::updater::detail::start_after_exit(
        "/bin/sh", {"sh", "-c", "if test -f \"$0\"; then echo after; else echo before; fi > \"$1\"",
                    exited.string(), out.string()});
    // _exit skips the atexit handlers and stream flushing that the forked copy of the test process
    // would otherwise run. Exit code 3 tells the parent that starting failed.
    if (!started) _exit(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    update_testing::write_file(exited, "");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The program runs only after the child exits, outside this wait, so the output is polled for up
  // to 500 × 10 ms = 5 s.
  for (int i = 0; i < 500 && update_testing::read_file(out).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(update_testing::read_file(out), "after\n");
}

}  // namespace

namespace {

// Every case must fail with "The update cannot replace <folder>" plus a reason, and each
// snapshotted folder must keep its exact tree. Ownership requires a regular marker file holding
// this owner's id. Home, shared prefixes, root and folders holding a kept path are refused even
// when marked.
TEST_F(UpdaterInstall, RefusesEveryFolderThatIsNotTheApplicationsOwn) {
  const fs::path tree = dir / "tree";
  write_file(tree / "bin" / "kavu-suite", "new program");
  const fw::Bytes package = package_of(tree);
  const std::string marker(up::kMarkerName);

  // A scratch home, holding a folder marked like the application's, and the
  // application's data inside a marked folder.
  const fs::path home = dir / "home";
  write_file(home / marker, "com.example.test\n");
  write_file(home / ".local" / marker, "com.example.test\n");
  write_file(home / "notes.txt", "mine");
  // HOME points at the scratch home, so the home-folder case never touches the real home. The
  // earlier value comes back when the scope ends.
  ScopedEnv home_env("HOME", home.c_str());
  const fs::path with_data = dir / "prefix";
  write_file(with_data / marker, "com.example.test\n");
  write_file(with_data / "share" / "com.example.test" / "recent.json", "[]");
  const fs::path other_app = dir / "other";
  write_file(other_app / marker, "com.example.other\n");
  const fs::path unmarked = dir / "unmarked";
  write_file(unmarked / "bin" / "tool", "tool");
  const fs::path linked_marker = dir / "linked";
  write_file(linked_marker / "bin" / "tool", "tool");
  // This marker is a link to target's marker, which holds the right id, yet the folder is still
  // refused.
  fs::create_symlink(target / marker, linked_marker / marker);

  struct Case {
    fs::path folder;
    std::vector<fs::path> kept;
    std::string why;
  };
  const Case cases[] = {
      {unmarked, {}, "it is not the application's own folder"},
      {other_app, {}, "it is not the application's own folder"},
      {linked_marker, {}, "it is not the application's own folder"},
      {home, {}, "it is a home folder"},
      {home / ".local", {}, "it is a shared folder"},
      {with_data, {with_data / "share" / "com.example.test"}, "it holds the application's data"},
      {"/", {}, "it is the root folder"},
      {"/usr", {}, "it is a shared folder"},
      {"/usr/local", {}, "it is a shared folder"},
  };
  for (const auto& c : cases) {
    // Root and /usr are not snapshotted. Their before stays empty, so the unchanged check is
    // skipped for them.
    const std::string before = c.folder == "/" || c.folder.string().starts_with("/usr")
                                   ? std::string()
                                   : tree_text(c.folder);
    // The kept list makes with_data's share/com.example.test count as the application's data.
    up::Owner guarded{"com.example.test", c.kept};
    auto installed = up::detail::install_folder(package, c.folder, guarded);
    ASSERT_FALSE(installed) << c.folder;
    EXPECT_TRUE(installed.error().starts_with("The update cannot replace " + c.folder.string()))
        << installed.error();
    EXPECT_NE(installed.error().find(c.why), std::string::npos) << installed.error();
    if (!before.empty()) {
      EXPECT_EQ(tree_text(c.folder), before) << c.folder;
    }
  }
  // Nothing was made beside any of them.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

// The root step as pkexec would run it, run directly: it installs only the
// bytes whose digest it was given, copied into a folder of its own.
TEST_F(UpdaterInstall, TheRootStepInstallsOnlyTheBytesThatWereVerified) {
  const fs::path tree = dir / "tree";
  write_file(tree / "bin" / "kavu-suite", "new program");
  const fw::Bytes package = package_of(tree);
  const fs::path file = dir / "handed-over.tar.gz";
  // The root step must match the file's bytes against this digest before it installs anything.
  const std::string verified = up::detail::sha256_hex(package);

  // The installer program is run with the file, the digest, the folder and the owner id. Standard
  // error is captured, and the exit code is returned, or -1 if the program did not exit normally.
  auto root_step = [&](const std::string& sha, const fs::path& folder, std::string* err) {
    const fs::path err_file = dir / "root-step.err";
    const std::string command = "'" KAVU_INSTALL_UPDATE_PROGRAM "' '" + file.string() + "' '" +
                                sha + "' '" + folder.string() + "' com.example.test 2>'" +
                                err_file.string() + "'";
    const int status = std::system(command.c_str());
    *err = read_file(err_file);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const std::string before = tree_text(target);
  std::string err;

  // The file was changed after the check: same length, other bytes.
  fw::Bytes swapped = package;
  // The length stays the same, so only the digest comparison can tell the bytes apart.
  swapped.at(swapped.size() - 1) ^= 0x5a;
  write_file(file, std::string(swapped.begin(), swapped.end()));
  EXPECT_EQ(root_step(verified, target, &err), up::kRootStepRefused);
  EXPECT_EQ(err, "The update package changed after its signature was checked\n");
  EXPECT_EQ(tree_text(target), before);

  // The verified bytes are restored, so the next refusal can come only from the unmarked folder.
  write_file(file, std::string(package.begin(), package.end()));
  const fs::path unmarked = dir / "unmarked";
  write_file(unmarked / "tool", "tool");
  EXPECT_EQ(root_step(verified, unmarked, &err), up::kRootStepRefused);
  EXPECT_TRUE(err.starts_with("The update cannot replace " + unmarked.string())) << err;
  EXPECT_EQ(read_file(unmarked / "tool"), "tool");

  // The whole target is replaced: share disappears because the package had none, and the marker is
  // written again.
  EXPECT_EQ(root_step(verified, target, &err), 0) << err;
  EXPECT_EQ(read_file(target / "bin" / "kavu-suite"), "new program");
  EXPECT_FALSE(fs::exists(target / "share"));
  EXPECT_EQ(read_file(target / std::string(up::kMarkerName)), "com.example.test\n");
  // No dot-named copy or staging folder is left in the scratch folder after the root step.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

}  // namespace
