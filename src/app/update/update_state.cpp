#include "update/update_state.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

namespace kavu {
namespace {

std::string json_text(const std::string& text) {
  return fw::Json(text).dump(-1, ' ', false, fw::Json::error_handler_t::replace);
}

void write_optional_text(std::string& out, const std::optional<std::string>& text) {
  out += text ? json_text(*text) : "null";
}

// Shortest text that reads back to the same value; whole numbers keep ".0".
std::string json_number(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

// The member writer shared by the status and the stored settings.
void serialize_auto(std::string& out, bool auto_mode) {
  out += "\"auto\":";
  out += auto_mode ? "true" : "false";
}

}  // namespace

std::uint64_t unix_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

fw::JsonText status_json(const UpdateStatus& status) {
  std::string out = "{\"current\":" + json_text(status.current);
  out += ",\"phase\":" + json_text(status.phase);
  out += ",\"version\":";
  write_optional_text(out, status.version);
  out += ",\"notes\":";
  write_optional_text(out, status.notes);
  out += ",\"progress\":";
  out += status.progress ? json_number(*status.progress) : "null";
  out += ",\"error\":";
  write_optional_text(out, status.error);
  out += ",\"checked_at\":";
  out += status.checked_at ? std::to_string(*status.checked_at) : "null";
  out += ',';
  serialize_auto(out, status.auto_mode);
  out += ",\"channel\":" + json_text(status.channel);
  out += '}';
  return {std::move(out)};
}

std::string serialize_settings(bool auto_mode, const std::string& channel) {
  std::string out = "{";
  serialize_auto(out, auto_mode);
  out += ",\"channel\":" + json_text(channel) + "}";
  return out;
}

std::optional<Settings> parse_settings(std::string_view text) {
  // A byte-order mark is not white space.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  bool repeated = false;
  int seen_auto = 0;
  int seen_channel = 0;
  auto watch = [&](int depth, fw::Json::parse_event_t event, fw::Json& parsed) {
    if (event == fw::Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (key == "auto" && ++seen_auto > 1) repeated = true;
      if (key == "channel" && ++seen_channel > 1) repeated = true;
    }
    return true;
  };
  fw::Json value = fw::Json::parse(text, watch, false);
  if (value.is_discarded() || repeated) return std::nullopt;
  if (value.is_object()) {
    auto auto_it = value.find("auto");
    auto channel_it = value.find("channel");
    if (auto_it == value.end() || channel_it == value.end() || !auto_it->is_boolean() ||
        !channel_it->is_string())
      return std::nullopt;
    return Settings{auto_it->get<bool>(), channel_it->get<std::string>()};
  }
  if (value.is_array() && value.size() == 2 && value[0].is_boolean() && value[1].is_string())
    return Settings{value[0].get<bool>(), value[1].get<std::string>()};
  return std::nullopt;
}

std::optional<std::filesystem::path> settings_path(const fw::App& app) {
  auto folder = app.data_dir();
  if (!folder) return std::nullopt;
  return *folder / "update.json";
}

Settings load_settings(const fw::App& app) {
  auto path = settings_path(app);
  if (!path) return {};
  std::ifstream in(*path, std::ios::binary);
  if (!in) return {};
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return {};
  return parse_settings(buffer.str()).value_or(Settings{});
}

UpdateStatus status_snapshot(const fw::App& app) {
  auto& status = *app.state<Upd>().status;
  std::lock_guard lock(status.mu);
  return status.value;
}

fw::Status emit_update_status(const fw::App& app, const UpdateStatus& status) {
  return app.emit(kUpdateEvent, status_json(status));
}

void init_update_state(fw::App& app) {
  const Settings settings = load_settings(app);
  app.manage(Upd{});
  change_status(app, [&](UpdateStatus& status) {
    status.current = app.package_info().version.to_string();
    status.phase = "idle";
    status.auto_mode = settings.auto_mode;
    status.channel = settings.channel;
  });
}

}  // namespace kavu
