// Handing files and addresses to the desktop. Reveal shows a file selected
// in the file manager through org.freedesktop.FileManager1 over D-Bus; a
// folder, or a file where no file manager offers that, is opened with the
// desktop's default handler. Addresses go to `xdg-open`, found through PATH
// and started with an argument list, never through a shell.
#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/temp_files.hpp"
#include "native/native_ops.hpp"
#include "native/native_plugin.hpp"

namespace kavu {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAcceptedPrefixes[] = {"https://", "http://",
                                                  "mailto:", "tel:", "ms-settings:defaultapps"};
// A file manager that is slow to answer must not hold a pool thread for long.
constexpr int kShowItemsTimeoutMs = 5000;

// GLib reports a failed start with its own codes; pages see the system's
// error text, so map them back to the error numbers they stand for.
int errno_of_spawn_error(const GError* error) {
  if (error->domain != G_SPAWN_ERROR) return 0;
  switch (error->code) {
    case G_SPAWN_ERROR_ACCES:
      return EACCES;
    case G_SPAWN_ERROR_PERM:
      return EPERM;
    case G_SPAWN_ERROR_TOO_BIG:
      return E2BIG;
    case G_SPAWN_ERROR_NOEXEC:
      return ENOEXEC;
    case G_SPAWN_ERROR_NAMETOOLONG:
      return ENAMETOOLONG;
    case G_SPAWN_ERROR_NOENT:
      return ENOENT;
    case G_SPAWN_ERROR_NOMEM:
      return ENOMEM;
    case G_SPAWN_ERROR_NOTDIR:
      return ENOTDIR;
    case G_SPAWN_ERROR_LOOP:
      return ELOOP;
    case G_SPAWN_ERROR_TXTBUSY:
      return ETXTBSY;
    case G_SPAWN_ERROR_IO:
      return EIO;
    case G_SPAWN_ERROR_NFILE:
      return ENFILE;
    case G_SPAWN_ERROR_MFILE:
      return EMFILE;
    case G_SPAWN_ERROR_INVAL:
      return EINVAL;
    case G_SPAWN_ERROR_ISDIR:
      return EISDIR;
    case G_SPAWN_ERROR_LIBBAD:
      return ELIBBAD;
    case G_SPAWN_ERROR_FORK:
      return EAGAIN;
    default:
      return 0;
  }
}

}  // namespace

fw::Status spawn_detached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program through an
  // intermediate child that it reaps at once; the program itself belongs to
  // init from then on, so nothing is left to wait for and no zombie remains.
  const gboolean started = g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH,
                                         nullptr, nullptr, nullptr, &error);
  if (started) return {};
  const int code = errno_of_spawn_error(error);
  std::string text = code != 0 ? to_error_text(std::error_code(code, std::system_category()))
                               : std::string(error->message);
  g_error_free(error);
  return fw::fail(std::move(text));
}

fw::Status open_with_default(const std::string& target) {
  return spawn_detached({"xdg-open", target});
}

namespace {

// A connection of our own rather than the process's shared one: the shared
// session connection ends the whole process when the bus goes away, and a
// file manager's hand-off is not worth that.
GDBusConnection* session_bus() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address == nullptr) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  return bus;
}

bool show_items(const fs::path& file) {
  GDBusConnection* bus = session_bus();
  if (bus == nullptr) return false;
  bool shown = false;
  if (gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr)) {
    const gchar* uris[] = {uri, nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, nullptr);
    if (reply != nullptr) {
      shown = true;
      g_variant_unref(reply);
    }
    g_free(uri);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return shown;
}

}  // namespace

fw::Status show_in_file_manager(const fs::path& file) {
  if (show_items(file)) return {};
  return open_with_default(file.parent_path().native());
}

fw::Result<fw::Json> reveal(const fw::App&, const fw::Json& payload) {
  auto uri = payload_str(payload, "uri");
  if (!uri) return fw::fail(std::string(kMissingUri));
  const std::string text = file_uri_to_path(*uri);
  if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
    return fw::fail("파일 경로가 아닙니다");
  fs::path current(text);
  struct stat info {};
  while (::stat(current.c_str(), &info) != 0) {
    // Walk up to the nearest folder that still exists.
    std::string up = current.native();
    while (up.size() > 1 && up.back() == '/') up.pop_back();
    if (up == "/") return fw::fail("파일이 있던 폴더를 찾지 못했습니다");
    const auto slash = up.rfind('/');
    current = fs::path(slash == 0 ? std::string("/") : up.substr(0, slash));
  }
  const fw::Status started =
      S_ISREG(info.st_mode) ? show_in_file_manager(current) : open_with_default(current.native());
  if (!started) return fw::fail(started.error());
  return fw::Json::object();
}

fw::Result<fw::Json> open_url(const fw::App&, const fw::Json& payload) {
  auto url = payload_str(payload, "url");
  if (!url) return fw::fail("url 이 없습니다");
  bool accepted = false;
  for (const auto prefix : kAcceptedPrefixes) accepted = accepted || url->starts_with(prefix);
  if (!accepted || url->find('\0') != std::string_view::npos)
    return fw::fail("열 수 없는 주소입니다");
  if (auto started = open_with_default(std::string(*url)); !started)
    return fw::fail(started.error());
  return fw::Json::object();
}

}  // namespace kavu
