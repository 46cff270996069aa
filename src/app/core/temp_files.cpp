#include "core/temp_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include "core/fmt.hpp"

#include "core/payload.hpp"
#include "native/allowed.hpp"

namespace kavu {

namespace fs = std::filesystem;

namespace {

bool reserved(char32_t c) {
  switch (c) {
    case U'"':
    case U'*':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'\\':
    case U'|':
      return true;
    default:
      return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  }
}

std::uint64_t unix_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

std::string to_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category())
    return fmt("{} (os error {})", std::strerror(error.value()), error.value());
  return error.message();
}

fw::Status to_error_text(const std::error_code& error, bool failed) {
  if (!failed) return {};
  return fw::fail(to_error_text(error));
}

std::string clean_temp_name(std::string_view name) {
  std::u32string text = decode_utf8_lossy(name);
  for (char32_t& c : text)
    if (reserved(c)) c = U'_';
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_white_space(text[begin])) ++begin;
  while (end > begin && is_white_space(text[end - 1])) --end;
  while (begin < end && text[begin] == U'.') ++begin;
  if (begin == end) return "document";
  return encode_utf8(
      std::u32string_view(text).substr(begin, std::min<std::size_t>(end - begin, 120)));
}

fw::Result<std::string> write_temp_file(const fw::App& app, std::string_view name,
                                        const fw::Bytes& content) {
  auto cache = app.cache_dir();
  if (!cache) return fw::fail(cache.error());
  std::error_code error;
  const fs::path out = *cache / "out";
  fs::create_directories(out, error);
  if (error) return fw::fail(to_error_text(error));
  const fs::path stamp = out / std::to_string(unix_ms());
  fs::create_directories(stamp, error);
  if (error) return fw::fail(to_error_text(error));
  const fs::path file = stamp / clean_temp_name(name);

  std::FILE* stream = std::fopen(file.c_str(), "wb");
  if (stream == nullptr)
    return fw::fail(to_error_text(std::error_code(errno, std::system_category())));
  const std::size_t written =
      content.empty() ? 0 : std::fwrite(content.data(), 1, content.size(), stream);
  const int write_errno = written == content.size() ? 0 : errno;
  const bool closed = std::fclose(stream) == 0;
  if (write_errno != 0)
    return fw::fail(to_error_text(std::error_code(write_errno, std::system_category())));
  if (!closed) return fw::fail(to_error_text(std::error_code(errno, std::system_category())));
  return lossy_utf8(file.native());
}

bool path_within(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator adds an empty part
    while (p != path.end() && p->empty()) ++p;
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

fw::Status check_path_text(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return fw::fail(std::string(kNulInPath));
  return {};
}

std::expected<fw::Bytes, std::error_code> read_file_bytes(const fs::path& path) {
  const auto os_error = [] {
    return std::unexpected(std::error_code(errno, std::system_category()));
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error();
  fw::Bytes bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      auto failed = os_error();
      ::close(fd);
      return failed;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return bytes;
}

fw::Result<fw::Bytes> read_temp(const fw::App& app, const std::string& path) {
  if (auto ok = check_path_text(path); !ok) return fw::fail(ok.error());
  auto cache = app.cache_dir();
  if (!cache) return fw::fail(cache.error());
  std::error_code error;
  const fs::path canonical = fs::canonical(fs::path(path), error);
  if (error) return fw::fail(to_error_text(error));
  const fs::path cache_canonical = fs::canonical(*cache, error);
  if (error) return fw::fail(to_error_text(error));
  const bool granted = is_allowed(app.state<Allowed>(), canonical);
  if (!granted && !path_within(canonical, cache_canonical))
    return fw::fail(std::string(kOutsideTemp));

  auto bytes = read_file_bytes(canonical);
  if (!bytes) return fw::fail(to_error_text(bytes.error()));
  return std::move(*bytes);
}

}  // namespace kavu
