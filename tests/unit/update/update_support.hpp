// Shared pieces of the update tests: a scratch folder, minisign key pairs
// made by the `minisign` command, a test certificate authority and an HTTPS
// server on loopback, and gzip tar packages made by `tar`.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace update_testing {

namespace fs = std::filesystem;

// The whole file is read as raw bytes. A missing file yields an empty string, which the restart
// test relies on while it polls for output.
inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Parent folders are created first so callers can write deep paths in a fresh scratch folder. The
// trunc flag replaces any earlier contents.
inline void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Runs a shell command made only of paths this test created.
inline void run(const std::string& command) {
  // Output is discarded so only the exit code matters. A failing ASSERT here returns only from
  // this helper, so the calling test keeps running after the failure is recorded.
  const int code = std::system((command + " >/dev/null 2>&1").c_str());
  ASSERT_EQ(code, 0) << command;
}

// This is standard padded base64, where each three-byte group becomes four characters. For
// example, "Man" is 0x4D616E, whose top six bits are 19 ('T'), giving "TWFu".
inline std::string base64(std::string_view data) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // The test i + 2 < size stops before a partial group, leaving i at the first byte not yet
  // encoded.
  for (; i + 2 < data.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                       (static_cast<unsigned char>(data[i + 1]) << 8) |
                       static_cast<unsigned char>(data[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One leftover byte gives two characters and "==" (for example, "M" gives "TQ=="). Two leftover
  // bytes give three characters and "=". No leftover adds nothing.
  if (i + 1 == data.size()) {
    const unsigned v = static_cast<unsigned char>(data[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == data.size()) {
    const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                       (static_cast<unsigned char>(data[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Each instance owns a freshly made, uniquely named folder under the system temp folder. The
// destructor removes it recursively with errors ignored, so it cannot throw.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "kavu-upd-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so it needs the writable buffer of a std::string
    // rather than a const path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Everything under `folder`: each entry's path, type, link target and bytes.
inline std::string tree_text(const fs::path& folder) {
  std::vector<std::string> lines;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    const auto& path = it->path();
    std::string line = fs::relative(path, folder).string();
    // Links are checked before is_directory, which follows them. This way a link to a folder shows
    // its target instead of being descended as a folder.
    if (it->is_symlink()) {
      line += " -> " + fs::read_symlink(path).string();
    } else if (it->is_directory()) {
      line += "/";
    } else {
      line += " = " + read_file(path);
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// A minisign key pair without a password.
class KeyPair {
 public:
  // -W makes a secret key without a password, so later signing needs no input. -f overwrites any
  // earlier key in the folder.
  explicit KeyPair(const fs::path& dir) : pub_(dir / "key.pub"), sec_(dir / "key.sec") {
    fs::create_directories(dir);
    run("minisign -G -W -f -p '" + pub_.string() + "' -s '" + sec_.string() + "'");
  }
  // Base64 of the public-key file, as the configuration holds it.
  std::string pubkey() const { return base64(read_file(pub_)); }
  // Base64 of the signature file of `file`; `legacy` signs the whole file.
  std::string sign(const fs::path& file, bool legacy = false) const {
    // The signature lands next to the file and is overwritten on each call. The trusted comment
    // "test release" is set here so a test can later edit it. -l signs without prehashing.
    const fs::path sig = file.string() + ".minisig";
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + sec_.string() + "' -m '" +
        file.string() + "' -x '" + sig.string() + "' -t 'test release'");
    return base64(read_file(sig));
  }

 private:
  fs::path pub_;
  fs::path sec_;
};

// A certificate authority and a server certificate for 127.0.0.1.
struct TestCa {
  fs::path ca_cert;
  fs::path server_cert;
  fs::path server_key;

  // A self-signed authority is made first, then a server key and request, which the authority
  // signs for two days.
  explicit TestCa(const fs::path& dir)
      : ca_cert(dir / "ca.pem"), server_cert(dir / "server.pem"), server_key(dir / "server.key") {
    fs::create_directories(dir);
    const std::string d = "'" + dir.string() + "'";
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=kavu-test-ca -keyout " + d +
        "/ca.key -out " + d + "/ca.pem");
    write_file(dir / "ext.cnf", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + d +
        "/server.key -out " + d + "/server.csr");
    run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
        "/ca.key -CAcreateserial -days 2 -extfile " + d + "/ext.cnf -out " + d + "/server.pem");
  }
};

// An HTTPS server on 127.0.0.1 with a port of its own; stops when destroyed.
class HttpsServer {
 public:
  // bind_to_any_port picks a free loopback port before listening starts, so port() and base() are
  // usable at once. The constructor then waits until the listener thread runs, so no request races
  // the startup.
  explicit HttpsServer(const TestCa& ca) : server_(ca.server_cert.c_str(), ca.server_key.c_str()) {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~HttpsServer() {
    // stop must come before join, because listen_after_bind blocks until the server is stopped.
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  httplib::SSLServer& server() { return server_; }
  int port() const { return port_; }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // Any earlier value is remembered so the destructor restores it, or unsets the variable if there
  // was none. A null value unsets the variable for the scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace update_testing
