// The framework's own page commands: the calling window's operations, the
// application's name and version, and events. Event listening lives in the
// page global itself, so "listen" and "unlisten" only acknowledge.
#include <functional>
#include <map>

#include "fw/app_core.hpp"

namespace fw {

namespace {

void answer(const Responder& responder, const Status& status) {
  if (status) {
    responder.resolve(nullptr);
  } else {
    responder.reject(status.error());
  }
}

void answer(const Responder& responder, const Result<bool>& value) {
  if (value) {
    responder.resolve(*value);
  } else {
    responder.reject(value.error());
  }
}

const Json& args_of(const Invoke& call) {
  static const Json kEmpty = Json::object();
  const Json* args = std::get_if<Json>(&call.body);
  return args && args->is_object() ? *args : kEmpty;
}

std::string text_arg(const Invoke& call, const char* key) {
  const Json& args = args_of(call);
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

using Builtin = std::function<void(AppCore&, Invoke&)>;

const std::map<std::string, Builtin, std::less<>>& builtins() {
  static const std::map<std::string, Builtin, std::less<>> table{
      {"window|close",
       [](AppCore&, Invoke& c) { answer(c.responder, c.window.close()); }},
      {"window|minimize",
       [](AppCore&, Invoke& c) { answer(c.responder, c.window.minimize()); }},
      {"window|toggle_maximize",
       [](AppCore&, Invoke& c) { answer(c.responder, c.window.toggle_maximize()); }},
      {"window|internal_toggle_maximize",
       [](AppCore&, Invoke& c) { answer(c.responder, c.window.toggle_maximize()); }},
      {"window|start_dragging",
       [](AppCore&, Invoke& c) { answer(c.responder, c.window.start_dragging()); }},
      {"window|set_title",
       [](AppCore&, Invoke& c) { answer(c.responder, c.window.set_title(text_arg(c, "title"))); }},
      {"window|is_maximized",
       [](AppCore&, Invoke& c) { answer(c.responder, c.window.is_maximized()); }},
      {"window|is_minimized",
       [](AppCore&, Invoke& c) { answer(c.responder, c.window.is_minimized()); }},
      {"window|is_focused",
       [](AppCore&, Invoke& c) { answer(c.responder, c.window.is_focused()); }},
      {"window|is_visible",
       [](AppCore&, Invoke& c) { answer(c.responder, c.window.is_visible()); }},
      {"window|title",
       [](AppCore&, Invoke& c) {
         auto title = c.window.title();
         title ? c.responder.resolve(*title) : c.responder.reject(title.error());
       }},
      {"app|version",
       [](AppCore& core, Invoke& c) {
         c.responder.resolve(core.context().package_info.version.to_string());
       }},
      {"app|name",
       [](AppCore& core, Invoke& c) { c.responder.resolve(core.context().package_info.name); }},
      {"app|identifier",
       [](AppCore& core, Invoke& c) { c.responder.resolve(core.context().config.identifier); }},
      {"event|listen", [](AppCore&, Invoke& c) { c.responder.resolve(nullptr); }},
      {"event|unlisten", [](AppCore&, Invoke& c) { c.responder.resolve(nullptr); }},
      {"event|emit",
       [](AppCore& core, Invoke& c) {
         const Json& args = args_of(c);
         answer(c.responder, core.app().emit(text_arg(c, "event"), args.value("payload", Json())));
       }},
      {"event|emit_to",
       [](AppCore& core, Invoke& c) {
         const Json& args = args_of(c);
         answer(c.responder, core.app().emit_to(text_arg(c, "target"), text_arg(c, "event"),
                                                args.value("payload", Json())));
       }},
  };
  return table;
}

}  // namespace

void AppCore::dispatch_builtin(const std::string& plugin, const std::string& command,
                               Invoke& call) {
  const auto& table = builtins();
  auto it = table.find(plugin + "|" + command);
  if (it == table.end()) return call.responder.reject("Command " + command + " not found");
  it->second(*this, call);
}

}  // namespace fw
