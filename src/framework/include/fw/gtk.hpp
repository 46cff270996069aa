#pragma once

#include <memory>
#include <string>

#include "fw/backend.hpp"

namespace fw::gtk {

// The desktop backend: GtkApplication with WebKitGTK web views.
std::unique_ptr<Backend> make_backend(std::string application_id);

}  // namespace fw::gtk
