#!/usr/bin/env bash
# Installs what is missing, builds, installs the build into <build>/run-prefix and starts
# KAVU Suite from there. Without a display it runs under a virtual one (xvfb-run) on a private
# session bus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DKAVU_BUILD_TESTS=OFF
build=${KAVU_BUILD_DIR:-$root/build}
# It runs as installed: from the application's own folder, the only one an update replaces
# (the build folder is not one: the updater would refuse it).
prefix=$build/run-prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
app=$prefix/bin/kavu-suite
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$@"
fi
echo "No display: starting under xvfb-run" >&2
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" "$app" "$@"
