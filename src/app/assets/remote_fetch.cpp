#include "assets/remote_fetch.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <utility>

#include "assets/remote_http.hpp"
#include "assets/remote_proxy.hpp"
#include "core/temp_files.hpp"

namespace kavu {
namespace {

constexpr std::string_view kNoCacheDir = "받은 파일 폴더를 아직 모릅니다";

std::string os_error_text(int error) {
  return to_error_text(std::error_code(error, std::system_category()));
}

std::string size_differs(std::string_view path, std::uint64_t read, std::uint64_t listed) {
  return std::string(path) + ": 크기가 다릅니다(" + std::to_string(read) + " ≠ " +
         std::to_string(listed) + ")";
}

std::string digest_differs(std::string_view path) {
  return std::string(path) + ": 내용 확인(SHA-256)이 맞지 않습니다";
}

// The listed digest names a file in the cache folder, so it must not be able
// to name anything else. A text of letters and digits only passes; anything
// else could never match a digest written in hexadecimal either.
bool plain_file_name(std::string_view sha256) {
  return !sha256.empty() && std::all_of(sha256.begin(), sha256.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The cached bytes when the file is there with the listed length. The
// content is not hashed again: it was checked before it got its name.
std::optional<fw::Bytes> read_cached(const std::filesystem::path& file, std::uint64_t size) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(info.st_size) != size) return std::nullopt;
  fw::Bytes bytes(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    done += static_cast<std::size_t>(got);
  }
  std::uint8_t more = 0;
  ssize_t extra = 0;
  do {
    extra = ::read(fd.get(), &more, 1);
  } while (extra < 0 && errno == EINTR);
  if (extra != 0) return std::nullopt;  // it grew meanwhile
  return bytes;
}

std::string sha256_hex(const fw::Bytes& bytes) {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) throw fw::Fault("libsodium cannot start");
  });
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bytes.data(), bytes.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex, crypto_hash_sha256_BYTES * 2);
}

// Written in full and flushed to disk before the rename gives it its name,
// so that a crash cannot leave a cache file of the right length but with
// content that was never checked.
fw::Status write_part(const std::filesystem::path& file, const fw::Bytes& bytes) {
  Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return fw::fail(os_error_text(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return fw::fail(os_error_text(errno));
    done += static_cast<std::size_t>(put);
  }
  if (::fsync(fd.get()) != 0) return fw::fail(os_error_text(errno));
  if (::close(fd.release()) != 0) return fw::fail(os_error_text(errno));
  return {};
}

}  // namespace

fw::Result<fw::Bytes> fetch_remote_file(RemoteAssets& assets, const RemoteManifest& manifest,
                                        std::string_view path, const RemoteFile& entry) {
  const auto dir = assets.cache_dir();
  if (!dir) return fw::fail(std::string(kNoCacheDir));
  if (!plain_file_name(entry.sha256)) return fw::fail(digest_differs(path));

  const auto cached = *dir / entry.sha256;
  // Served before any lock, so a cached file never waits for a download.
  if (auto bytes = read_cached(cached, entry.size)) return std::move(*bytes);

  const auto file_mutex = assets.file_lock(entry.sha256);
  std::lock_guard hold(*file_mutex);
  // Whoever held the lock before may have stored it meanwhile.
  if (auto bytes = read_cached(cached, entry.size)) return std::move(*bytes);

  const std::string address = manifest.site + "/v/" + manifest.build + "/" + std::string(path);
  auto body = http_get_file(address, entry.size, proxy_from_environment());
  if (!body) {
    if (body.error().stage == HttpFailure::Stage::Body) return fw::fail(body.error().text);
    return fw::fail(address + ": " + body.error().text);
  }
  if (body->size() != entry.size) return fw::fail(size_differs(path, body->size(), entry.size));
  if (sha256_hex(*body) != entry.sha256) return fw::fail(digest_differs(path));

  std::error_code error;
  std::filesystem::create_directories(*dir, error);
  if (error) return fw::fail(to_error_text(error));
  auto part = cached;
  part += ".part";
  if (auto written = write_part(part, *body); !written) return fw::fail(written.error());
  // A failed rename still gives the checked bytes; the next request downloads again.
  std::filesystem::rename(part, cached, error);
  return std::move(*body);
}

}  // namespace kavu
