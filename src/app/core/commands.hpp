#pragma once

#include "fw/app.hpp"
#include "fw/invoke.hpp"

namespace kavu {

// The application's command table; returns whether it took the call.
bool app_invoke_handler(fw::App& app, fw::Invoke& call);

}  // namespace kavu
