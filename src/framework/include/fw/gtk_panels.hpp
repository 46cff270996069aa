#pragma once

#include <memory>

#include "fw/panels.hpp"

namespace fw::gtk {

// Open and save panels as GtkFileChooserNative: the desktop portal's panels
// where a portal runs, GTK's own dialog elsewhere.
std::unique_ptr<Panels> make_panels();

}  // namespace fw::gtk
