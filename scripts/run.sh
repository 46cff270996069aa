#!/usr/bin/env bash
# Installs what is missing, builds and starts KAVU Suite. Without a display
# it runs under a virtual one (xvfb-run) on a private session bus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DKAVU_BUILD_TESTS=OFF
app="${KAVU_BUILD_DIR:-$root/build}/apps/kavu-suite/kavu-suite"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$@"
fi
echo "No display: starting under xvfb-run" >&2
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" "$app" "$@"
