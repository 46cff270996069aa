// The application's command table: the 23 commands that pages call by bare
// name. "Main" commands run inside the handler on the main thread and have
// answered when it returns; "task" commands move the whole call onto the
// async runtime and answer when their task ends. Every command reads its
// arguments with the framework's readers (fw/args.hpp) in a fixed order and
// the first failure rejects the call before the body runs.
#pragma once

#include <functional>
#include <string_view>

#include "fw/app.hpp"
#include "fw/invoke.hpp"

namespace kavu {

// The application's command table; returns whether it took the call.
bool app_invoke_handler(fw::App& app, fw::Invoke& call);

// The names the table answers, in table order.
const std::vector<std::string_view>& command_names();

using CommandFrame = std::function<void(fw::App&, fw::Invoke&)>;

// Moves the call into a task on the async runtime that runs `frame`; the
// task's handle is dropped. A task that faults rejects the call with the
// runtime's failed-task text instead of leaving it unanswered.
void spawn_async_command(fw::App& app, fw::Invoke& call, CommandFrame frame);

}  // namespace kavu
