// Reveal against a fake org.freedesktop.FileManager1 on a private session
// bus that the test starts and stops itself.
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "../commands/command_app.hpp"

using namespace testing_support;

namespace {

// Introspection data for the one interface the fake serves: ShowItems takes a list of URIs and a
// startup id and returns nothing.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>)";

// A dbus-daemon of our own; none when the daemon cannot start here.
class PrivateBus {
 public:
  // Starts dbus-daemon without letting GLib reap it, so the destructor can waitpid it itself. With
  // --print-address=1 the bus address is written as the first line of the child's stdout. If
  // spawning fails, address_ stays empty and the test skips.
  PrivateBus() {
    gchar* argv[] = {const_cast<gchar*>("dbus-daemon"), const_cast<gchar*>("--session"),
                     const_cast<gchar*>("--nofork"), const_cast<gchar*>("--print-address=1"),
                     nullptr};
    gint out = -1;
    if (!g_spawn_async_with_pipes(
            nullptr, argv, nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
            nullptr, &pid_, nullptr, &out, nullptr, nullptr))
      return;
    std::string line;
    // Reads one byte at a time up to the newline, blocking until the daemon has printed its
    // address. End of file before a newline leaves whatever was read, possibly nothing.
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out);
    address_ = line;
  }
  ~PrivateBus() {
    // A pid_ of 0 means no daemon was started, so there is nothing to stop.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  GPid pid_ = 0;
  std::string address_;
};

// Serves org.freedesktop.FileManager1 on its own thread and GLib main context, recording each URI
// passed to ShowItems. The constructor returns only after serve() has connected and claimed the
// name or given up, so serving() is settled by then.
class FakeFileManager {
 public:
  explicit FakeFileManager(std::string address) : address_(std::move(address)) {
    thread_ = std::thread([this] { serve(); });
    // Blocks until serve() sets ready_ under mu_, which it does whether or not setup succeeded.
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return ready_; });
  }
  ~FakeFileManager() {
    // g_main_context_invoke runs quit inside the serving thread's context, so the loop is stopped
    // by the thread running it. When no loop was made, serve() returns without one and join alone
    // suffices.
    if (loop_ != nullptr) g_main_context_invoke(context_, quit, loop_);
    thread_.join();
  }
  bool serving() const { return serving_; }
  // Returns a copy taken under the lock, because on_call appends from the serving thread.
  std::vector<std::string> shown() {
    std::lock_guard lock(mu_);
    return shown_;
  }

 private:
  static gboolean quit(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }
  // Runs on the serving thread for each incoming method call. For ShowItems it appends every URI
  // under the lock; the &s format borrows strings from the parameters, which emplace_back then
  // copies. Every call, whatever its method, gets an empty reply.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self_ptr) {
    auto* self = static_cast<FakeFileManager*>(self_ptr);
    if (std::string_view(method) == "ShowItems") {
      GVariantIter* uris = nullptr;
      const gchar* startup = nullptr;
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      const gchar* uri = nullptr;
      std::lock_guard lock(self->mu_);
      while (g_variant_iter_next(uris, "&s", &uri)) self->shown_.emplace_back(uri);
      g_variant_iter_free(uris);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void serve() {
    context_ = g_main_context_new();
    // Making context_ the thread default makes the connection and the registered object dispatch
    // their callbacks to this context, which g_main_loop_run below drives.
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    if (bus != nullptr && node != nullptr) {
      static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0],
                                        &vtable, this, nullptr, nullptr);
      // Claims the well-known name synchronously with a two-second timeout. Only a reply marks the
      // fake as serving and creates the loop, so a failed claim leaves loop_ null.
      GVariant* owned = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
          G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
      if (owned != nullptr) {
        serving_ = true;
        g_variant_unref(owned);
        loop_ = g_main_loop_new(context_, FALSE);
      }
    }
    {
      // ready_ is set under the lock before notifying, so the waiting constructor cannot miss the
      // change.
      std::lock_guard lock(mu_);
      ready_ = true;
    }
    cv_.notify_all();
    if (loop_ != nullptr) {
      g_main_loop_run(loop_);
      g_main_loop_unref(loop_);
    }
    // Teardown runs after the loop ends, or at once if it never started, in reverse order of
    // setup.
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::string address_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  bool serving_ = false;
  std::mutex mu_;
  std::condition_variable cv_;
  bool ready_ = false;
  std::vector<std::string> shown_;
};

class FileManager : public CommandApp {};

TEST_F(FileManager, RevealOfAFileAsksTheFileManagerToShowIt) {
  PrivateBus bus;
  // Machines without a dbus-daemon skip rather than fail.
  if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon here";
  FakeFileManager manager(bus.address());
  ASSERT_TRUE(manager.serving());
  const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = old ? old : "";
  // Points the session bus at the private daemon so reveal reaches the fake. The previous value is
  // restored or unset at the end.
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);

  const fs::path file = root() / "docs" / "a b.hwp";
  write_file(file, "x");
  EXPECT_EQ(json_of(native("reveal", {{"uri", file.string()}})), fw::Json::object());
  EXPECT_EQ(manager.shown(),
            std::vector<std::string>{"file://" + root().string() + "/docs/a%20b.hwp"});

  if (old) {
    setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

}  // namespace
