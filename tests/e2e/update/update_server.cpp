// An update server for the end-to-end update tests: serves the files of one
// folder over HTTPS on 127.0.0.1 and a port of its own, and stops by itself.
//
//   kavu_e2e_update_server <cert.pem> <key.pem> <folder> <port-file> [seconds]
//
// The port is written to <port-file> once the server listens. Packages
// (".tar.gz") go out in twenty slices with a pause between them, so that a
// client sees the download advance rather than finish at once. Each answered
// request is written to standard output as "<status> <path> <bytes>".
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kSlices = 20;
constexpr auto kSlicePause = std::chrono::milliseconds(150);

// The file under `root` that a request path names; none when the path leaves
// the folder or names no regular file.
std::optional<fs::path> served_file(const fs::path& root, const std::string& request_path) {
  const fs::path relative = fs::path(request_path).relative_path().lexically_normal();
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  const fs::path file = root / relative;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  return file;
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void log_line(int status, const std::string& path, std::size_t bytes) {
  std::printf("%d %s %zu\n", status, path.c_str(), bytes);
  std::fflush(stdout);
}

bool write_port(const fs::path& port_file, int port) {
  const fs::path partial = port_file.string() + ".part";
  {
    std::ofstream out(partial, std::ios::trunc);
    out << port << '\n';
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(partial, port_file, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <cert> <key> <folder> <port-file> [seconds]\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[3];
  const fs::path port_file = argv[4];
  const int lifetime = argc > 5 ? std::atoi(argv[5]) : 120;

  httplib::SSLServer server(argv[1], argv[2]);
  if (!server.is_valid()) {
    std::fprintf(stderr, "the certificate or key cannot be used\n");
    return 1;
  }
  server.Get(R"(/.*)", [&root](const httplib::Request& request, httplib::Response& response) {
    auto file = served_file(root, request.path);
    if (!file) {
      response.status = 404;
      log_line(404, request.path, 0);
      return;
    }
    auto body = std::make_shared<std::string>(read_whole(*file));
    log_line(200, request.path, body->size());
    if (file->filename().string().ends_with(".tar.gz")) {
      const std::size_t slice = body->size() / kSlices + 1;
      response.set_content_provider(
          body->size(), "application/octet-stream",
          [body, slice](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset > 0) std::this_thread::sleep_for(kSlicePause);
            const std::size_t length = std::min(slice, body->size() - offset);
            return sink.write(body->data() + offset, length);
          });
    } else {
      response.set_content(*body, "application/json");
    }
  });

  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
    return 1;
  }
  if (!write_port(port_file, port)) {
    std::fprintf(stderr, "cannot write %s\n", port_file.c_str());
    return 1;
  }

  // Stops by itself: a test that dies leaves no server behind for long.
  std::mutex mu;
  std::condition_variable done;
  bool stopped = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mu);
    done.wait_for(lock, std::chrono::seconds(lifetime), [&] { return stopped; });
    server.stop();
  });
  server.listen_after_bind();
  {
    std::lock_guard lock(mu);
    stopped = true;
  }
  done.notify_all();
  watchdog.join();
  return 0;
}
