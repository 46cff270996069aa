// Describing, granting and saving documents. Saving over a document goes
// through a hidden sibling ".~<name>.kavu-saving" and a rename, so readers
// see the old or the new file; the copy and its folder are flushed to stable
// storage, so a save reported as done survives a power loss.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include "core/fmt.hpp"

#include "core/payload.hpp"
#include "core/temp_files.hpp"
#include "fw/panels.hpp"
#include "native/allowed.hpp"
#include "native/native_ops.hpp"
#include "native/native_plugin.hpp"

namespace kavu {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return std::error_code(errno, std::system_category()); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  std::error_code close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 ? std::error_code() : last_error();
  }

 private:
  int fd_;
};

std::error_code sync_fd(int fd) {
  int done;
  do {
    done = ::fsync(fd);
  } while (done != 0 && errno == EINTR);
  return done == 0 ? std::error_code() : last_error();
}

// Copies contents and permission bits, creating `to` or truncating it.
std::error_code copy_file(const fs::path& from, const fs::path& to, bool durable) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.ok()) return last_error();
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) return last_error();
  if (S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  const mode_t mode = info.st_mode & 07777;
  // A link planted at the temporary name must not redirect the write.
  const int no_follow = durable ? O_NOFOLLOW : 0;
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | no_follow, mode));
  if (!out.ok()) return last_error();
  if (::fchmod(out.get(), mode) != 0) return last_error();
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.get(), buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      done += w;
    }
  }
  if (durable)
    if (auto error = sync_fd(out.get())) return error;
  return out.close();
}

void sync_folder(const fs::path& folder) {
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.ok()) (void)sync_fd(dir.get());
}

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The two bytes after a "%" as an unsigned 8-bit hexadecimal number: two
// digits, or "+" and one digit.
std::optional<unsigned char> escaped_byte(unsigned char a, unsigned char b) {
  const int low = hex_digit(b);
  if (low < 0) return std::nullopt;
  if (a == '+') return static_cast<unsigned char>(low);
  const int high = hex_digit(a);
  if (high < 0) return std::nullopt;
  return static_cast<unsigned char>(high * 16 + low);
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The last component and the folder before it, the way the destination of
// a save is split: trailing separators do not count, and the root or an
// empty path has no folder at all.
struct Split {
  fs::path folder;
  std::string last;
};

std::optional<Split> split_destination(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text.empty() || text == "/") return std::nullopt;
  const auto slash = text.rfind('/');
  if (slash == std::string::npos) return Split{fs::path(), text};
  std::string folder = text.substr(0, slash);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return Split{fs::path(folder.empty() ? "/" : folder), text.substr(slash + 1)};
}

}  // namespace

std::string file_uri_to_path(std::string_view text) {
  constexpr std::string_view kScheme = "file://";
  if (!text.starts_with(kScheme)) return std::string(text);
  const std::string_view rest = text.substr(kScheme.size());
  std::string out;
  out.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size()) {
      if (auto byte = escaped_byte(static_cast<unsigned char>(rest[i + 1]),
                                   static_cast<unsigned char>(rest[i + 2]))) {
        out.push_back(static_cast<char>(*byte));
        i += 2;
        continue;
      }
    }
    out.push_back(rest[i]);
  }
  return lossy_utf8(out);
}

std::string display_path(const fs::path& path) {
  std::string text = lossy_utf8(path.native());
  if (text.starts_with("\\\\?\\UNC\\")) return "\\\\" + text.substr(8);
  if (text.starts_with("\\\\?\\")) return text.substr(4);
  return text;
}

std::string mime_for_name(std::string_view name) {
  const auto dot = name.rfind('.');
  const std::string key = lower_ascii(dot == std::string_view::npos ? name : name.substr(dot + 1));
  static const std::pair<std::string_view, std::string_view> kTable[] = {
      {"md", "text/markdown"},
      {"pdf", "application/pdf"},
      {"doc", "application/msword"},
      {"xls", "application/vnd.ms-excel"},
      {"ppt", "application/vnd.ms-powerpoint"},
      {"hwp", "application/x-hwp"},
      {"csv", "text/csv"},
      {"txt", "text/plain"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"hwpx", "application/hwp+zip"},
  };
  for (const auto& [ext, mime] : kTable)
    if (key == ext) return std::string(mime);
  return {};
}

fw::Result<fw::Json> import_file_info(const fw::App& app, const std::string& path) {
  const auto started = std::chrono::steady_clock::now();
  if (auto ok = check_path_text(path); !ok) return fw::fail(fmt("{}: {}", path, ok.error()));
  std::error_code error;
  const fs::path canonical = fs::canonical(fs::path(path), error);
  if (error) return fw::fail(fmt("{}: {}", path, to_error_text(error)));
  struct stat info {};
  if (::stat(canonical.c_str(), &info) != 0) return fw::fail(to_error_text(last_error()));
  if (!S_ISREG(info.st_mode)) return fw::fail(fmt("파일이 아닙니다: {}", path));
  remember_path(app.state<Allowed>(), canonical);

  const std::string name =
      canonical.has_filename() ? lossy_utf8(canonical.filename().native()) : "document";
  fw::Json description = fw::Json::object();
  description["path"] = display_path(canonical);
  description["name"] = name;
  description["size"] = static_cast<std::uint64_t>(info.st_size);
  description["mime"] = mime_for_name(name);
  description["writable"] = (info.st_mode & 0222) != 0;
  const auto spent = std::chrono::steady_clock::now() - started;
  description["ms"] = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(spent).count());
  return description;
}

fw::Result<fw::Json> import_uri(const fw::App& app, const fw::Json& payload) {
  auto uri = payload_str(payload, "uri");
  if (!uri) return fw::fail(std::string(kMissingUri));
  return import_file_info(app, file_uri_to_path(*uri));
}

fw::Result<fw::Json> export_to_uri(const fw::App& app, const fw::Json& payload) {
  auto uri = payload_str(payload, "uri");
  if (!uri) return fw::fail(std::string(kMissingUri));
  auto source = payload_str(payload, "path");
  if (!source) return fw::fail(std::string(kMissingPath));
  const std::string destination = file_uri_to_path(*uri);
  auto split = split_destination(destination);
  if (!split) return fw::fail("저장할 폴더가 없습니다");
  if (auto ok = check_path_text(destination); !ok) return fw::fail(ok.error());
  if (auto ok = check_path_text(*source); !ok)
    return fw::fail(fmt("임시 파일을 쓰지 못했습니다: {}", ok.error()));

  const std::string last = split->last.empty() ? "document" : split->last;
  const fs::path temporary = split->folder / (".~" + last + ".kavu-saving");
  if (auto error = copy_file(fs::path(std::string(*source)), temporary, true))
    return fw::fail(fmt("임시 파일을 쓰지 못했습니다: {}", to_error_text(error)));
  if (::rename(temporary.c_str(), destination.c_str()) != 0) {
    const std::error_code error = last_error();
    ::unlink(temporary.c_str());
    if (error.value() == EACCES || error.value() == EPERM)
      return fw::fail("다른 프로그램이 파일을 쓰고 있거나 읽기 전용입니다");
    return fw::fail(to_error_text(error));
  }
  sync_folder(split->folder);

  std::error_code error;
  const fs::path canonical = fs::canonical(fs::path(destination), error);
  if (!error) remember_path(app.state<Allowed>(), canonical);
  return fw::Json::object();
}

fw::Result<fw::Json> save_as(const fw::App& app, const fw::Json& payload) {
  auto source = payload_str(payload, "path");
  if (!source) return fw::fail(std::string(kMissingPath));
  const std::string name(payload_str(payload, "name").value_or("document"));
  if (auto ok = check_path_text(*source); !ok) return fw::fail(ok.error());

  fw::PanelRequest request;
  request.kind = fw::PanelRequest::Kind::save_file;
  request.suggested_name = name;
  if (auto dir = payload_str(payload, "dir")) {
    const std::string folder = file_uri_to_path(*dir);
    std::error_code error;
    if (check_path_text(folder) && fs::is_directory(fs::path(folder), error))
      request.start_folder = fs::path(folder);
  }
  if (const auto dot = name.rfind('.'); dot != std::string::npos) {
    const std::string ext = name.substr(dot + 1);
    request.filters.push_back({upper_ascii(ext), {ext}});
  }
  request.parent = dialog_parent_window(app);

  auto chosen = fw::show_panel(app, request);
  if (!chosen) return fw::fail(std::string(kCancelled));
  if (auto error = copy_file(fs::path(std::string(*source)), *chosen, false))
    return fw::fail(to_error_text(error));
  std::error_code error;
  const fs::path canonical = fs::canonical(*chosen, error);
  if (error) return fw::fail(to_error_text(error));
  remember_path(app.state<Allowed>(), canonical);
  return fw::Json{
      {"uri", display_path(canonical)},
      {"name", canonical.has_filename() ? lossy_utf8(canonical.filename().native()) : ""}};
}

}  // namespace kavu
