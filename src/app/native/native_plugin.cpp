#include "native/native_plugin.hpp"

#include <algorithm>
#include <array>
#include "core/fmt.hpp"

#include "fw/app_core.hpp"
#include "fw/args.hpp"
#include "native/allowed.hpp"
#include "native/native_ops.hpp"

namespace kavu {

namespace {

struct NativeCommand {
  std::string_view command;
  std::string_view operation;
};

constexpr std::array<NativeCommand, 10> kCommands{{
    {"import_uri", "importUri"},
    {"export_to_uri", "exportToUri"},
    {"save_as", "saveAs"},
    {"pick_file", "pickFile"},
    {"print", "print"},
    {"share", "share"},
    {"set_bars", "setBars"},
    {"open_url", "openUrl"},
    {"reveal", "reveal"},
    {"launch_urls", "launchUrls"},
}};

// One task per call: read `payload`, do the work on the blocking pool and
// answer from a worker once it is done.
// One task per call: read `payload`, do the work on the blocking pool and
// answer from a worker once it is done. The work holds the application only
// while it runs, so the last handle is never dropped on a runtime thread
// after the page has its answer.
void run_desktop_command(fw::App& app, std::string_view operation, fw::Invoke& call) {
  auto payload = fw::args::any_value(call, "payload");
  if (!payload) return call.responder.reject(payload.error());
  std::weak_ptr<fw::AppCore> weak = app.core();
  app.runtime().spawn_blocking_then(
      [weak, operation, payload = std::move(*payload)]() -> fw::Result<fw::Json> {
        auto core = weak.lock();
        if (!core) return fw::fail("the application has ended");
        const fw::App handle(std::move(core));
        (void)handle.state<Native>();
        return dispatch_desktop_command(handle, operation, payload);
      },
      [responder = call.responder](fw::Result<fw::Json>* outcome, const std::string& fault) {
        if (outcome == nullptr) return responder.reject(fault);
        if (*outcome) return responder.resolve(std::move(**outcome));
        responder.reject(outcome->error());
      });
}

}  // namespace

std::optional<std::string_view> payload_str(const fw::Json& payload, std::string_view member) {
  if (!payload.is_object()) return std::nullopt;
  auto it = payload.find(member);
  if (it == payload.end() || !it->is_string()) return std::nullopt;
  const std::string& text = it->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  return std::string_view(text);
}

fw::Result<fw::Json> dispatch_desktop_command(const fw::App& app, std::string_view operation,
                                              const fw::Json& payload) {
  if (operation == "importUri") return import_uri(app, payload);
  if (operation == "exportToUri") return export_to_uri(app, payload);
  if (operation == "saveAs") return save_as(app, payload);
  if (operation == "pickFile") return pick_file(app, payload);
  if (operation == "reveal") return reveal(app, payload);
  if (operation == "openUrl") return open_url(app, payload);
  if (operation == "setBars") return fw::Json(nullptr);
  return fw::fail(fmt("{}: 데스크톱에서는 쓰지 않습니다", operation));
}

fw::Status native_plugin_setup(fw::App& app) {
  // Values already registered stay; the new ones are simply dropped.
  app.manage(Native{});
  if (app.try_state<Allowed>() == nullptr) app.manage(Allowed{});
  return {};
}

bool native_invoke_handler(fw::App& app, fw::Invoke& call) {
  auto it = std::ranges::find(kCommands, std::string_view(call.command), &NativeCommand::command);
  if (it == kCommands.end()) return false;
  // Reading the payload is all that happens here; the work itself goes to
  // the blocking pool at once and the answer comes from a runtime worker.
  run_desktop_command(app, it->operation, call);
  return true;
}

fw::Plugin init_native_plugin() {
  return fw::Plugin{"kavu-native", native_invoke_handler, native_plugin_setup};
}

}  // namespace kavu
