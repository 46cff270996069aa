// What the update module shares: the state `Upd` with its three locks, the
// status every page sees, the stored settings and the status event.
//
// Lock order: `pending` before `status`, and only `mark_ready` nests them.
// No lock is held across a transfer, a file operation or an installation, and
// every status event is sent after the `status` lock is released.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "fw/app.hpp"
#include "fw/updater.hpp"

namespace kavu {

inline constexpr const char* kUpdateEvent = "kavu://update";

struct UpdateStatus {
  std::string current;
  std::string phase;  // idle, checking, latest, downloading, ready, error
  std::optional<std::string> version;
  std::optional<std::string> notes;
  std::optional<double> progress;
  std::optional<std::string> error;
  std::optional<std::uint64_t> checked_at;
  bool auto_mode = false;  // "auto"
  std::string channel;
};

struct PendingUpdate {
  fw::updater::Release release;
  // Shared with the installation rather than copied.
  std::shared_ptr<const fw::Bytes> bytes;
};

template <class T>
struct Locked {
  std::mutex mu;
  T value{};
};

struct Upd {
  // Held by pointer so that the value can move into managed state.
  std::unique_ptr<Locked<bool>> check_running = std::make_unique<Locked<bool>>();
  std::unique_ptr<Locked<UpdateStatus>> status = std::make_unique<Locked<UpdateStatus>>();
  std::unique_ptr<Locked<std::optional<PendingUpdate>>> pending =
      std::make_unique<Locked<std::optional<PendingUpdate>>>();
};

struct Settings {
  bool auto_mode = true;
  std::string channel = "stable";
};

// Registers the update state and tells the pages its first status.
void init_update_state(fw::App& app);
// Checks for updates on the schedule, for as long as the process runs.
void update_scheduler(fw::App app);
// Installs a held update while the application quits, when automatic updates
// are on. Called on the main thread for the exit event; reports a failure on
// standard error only.
void install_on_exit(fw::App& app);

// "update.json" in the data folder; none when there is no data folder.
std::optional<std::filesystem::path> settings_path(const fw::App& app);
// Reads the settings anew; the defaults when they cannot be read.
Settings load_settings(const fw::App& app);
// Parses the stored form; none when it is not acceptable.
std::optional<Settings> parse_settings(std::string_view text);
// The stored form: {"auto":true,"channel":"stable"}.
std::string serialize_settings(bool auto_mode, const std::string& channel);
// Whole seconds since 1970; 0 before that.
std::uint64_t unix_now();

UpdateStatus status_snapshot(const fw::App& app);
// The status in its exact written form (compact, keys in their fixed order), for replies and
// events.
fw::JsonText status_json(const UpdateStatus& status);
fw::Status emit_update_status(const fw::App& app, const UpdateStatus& status);

// Assigns fields under the `status` lock, then sends the copy.
template <class F>
void change_status(const fw::App& app, F&& assign) {
  UpdateStatus copy;
  {
    auto& status = *app.state<Upd>().status;
    std::lock_guard lock(status.mu);
    assign(status.value);
    copy = status.value;
  }
  (void)emit_update_status(app, copy);
}

}  // namespace kavu
