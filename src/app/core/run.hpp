// Start-up: the context on its own thread, the asset swap, the registration
// chain in its fixed order, the build, and the event loop.
#pragma once

#include <expected>
#include <memory>

#include "config/app_context.hpp"
#include "fw/app.hpp"
#include "fw/backend.hpp"
#include "fw/builder.hpp"

namespace kavu {

// The executable's entry; never returns.
[[noreturn]] void app_main();
// Starts the application on the real desktop backend; never returns.
[[noreturn]] void run();
// The same on any backend, with any front-end table.
[[noreturn]] void run_with(std::unique_ptr<fw::Backend> backend,
                           std::unique_ptr<fw::AssetProvider> table,
                           std::unique_ptr<fw::Panels> panels = nullptr);

// Builds the context on a thread with an 8 MiB stack and returns it; a fault
// while building ends the process with status 101.
AppContext context_on_own_thread(std::unique_ptr<fw::AssetProvider> table);
// Replaces the context's provider with `RemoteAssets` around it.
void install_remote_assets(AppContext& context);
// The registration chain and the build.
std::expected<fw::App, fw::BuildError> assemble(std::unique_ptr<fw::Backend> backend,
                                                AppContext context,
                                                std::unique_ptr<fw::Panels> panels = nullptr);

// Runs once when the loop is ready.
fw::Status setup_app(fw::App& app);

// A start-up fault: the message on standard error, then exit status 101.
[[noreturn]] void startup_fault(const std::string& message);
// From `run_with` until the loop is ready an abort is a start-up fault;
// this ends that time (a no-op when it never began).
void end_start_guard();

}  // namespace kavu
