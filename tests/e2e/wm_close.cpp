// Asks a top-level window to close the way a window manager does when the user clicks its close
// button: a WM_DELETE_WINDOW message. Xvfb runs without a window manager, and `xdotool
// windowclose` destroys the window instead, which skips the application's close request.
//   kavu_e2e_wm_close <window-id>
#include <X11/Xlib.h>

#include "x11_delete.hpp"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <window-id>\n", argv[0]);
    return 2;
  }
  char* end = nullptr;
  const unsigned long window = std::strtoul(argv[1], &end, 0);
  if (end == argv[1] || *end != '\0' || window == 0) {
    std::fprintf(stderr, "not a window id: %s\n", argv[1]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const bool sent = kavu::e2e::send_wm_delete(display, window);
  XCloseDisplay(display);
  if (!sent) {
    std::fprintf(stderr, "the close message could not be sent to %s\n", argv[1]);
    return 1;
  }
  return 0;
}
