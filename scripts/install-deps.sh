#!/usr/bin/env bash
# Installs what building, running and testing KAVU Suite needs on Debian 12,
# skipping whatever is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libwebkit2gtk-4.1-dev libgtk-3-dev libx11-dev
  nlohmann-json3-dev libasio-dev libbrotli-dev brotli libsodium-dev
  libcurl4-openssl-dev libpng-dev libarchive-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-16 libclang-rt-16-dev
  ccache minisign xvfb xauth dbus xdotool x11-xserver-utils imagemagick fonts-noto-cjk fonts-dejavu-core
  # Faces with the metrics of Calibri, Cambria, Times New Roman, Arial and Courier New, so that
  # Word documents break their lines and pages where they were written to.
  fonts-crosextra-carlito fonts-crosextra-caladea fonts-liberation2
  chromium
  openssl python3 poppler-utils
  # The end-to-end tests press buttons through the accessibility tree.
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  # The engines: Debian's Emscripten for their WebAssembly build (zlib's source package is
  # fetched with apt-get at build time), glibc's character maps for the code page tables.
  emscripten binaryen locales bzip2 xz-utils
  # LibreOffice headless: the independent reader the converter's corpus comparison checks against.
  libreoffice-calc-nogui libreoffice-writer-nogui libreoffice-impress-nogui
)
# Node.js and npm: Debian's, unless a node is already installed.
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

root=$(cd "$(dirname "$0")/.." && pwd)
# npm ci for the front end and each editor project, unless node_modules was installed from the
# same lock file (the stamp holds its SHA-256; the front-end build checks the same stamp).
for project in "$root/web" "$root"/web/editors-src/*/; do
  project=${project%/}
  [ -f "$project/package-lock.json" ] || continue
  lock_sum=$(sha256sum "$project/package-lock.json" | cut -d' ' -f1)
  stamp="$project/node_modules/.kavu-lock"
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$lock_sum" ]; then
    (cd "$project" && npm ci --no-audit --no-fund)
    echo "$lock_sum" >"$stamp"
  fi
done
