#!/usr/bin/env bash
# Runs the front end's tests: the unit tests, then the page tests in Chromium against one build
# of the served tree. Each prints node's test runner summary.
set -uo pipefail
web=$(cd "$(dirname "$0")/.." && pwd)
cd "$web"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

status=0
node --test --test-reporter=tap test/unit/ || status=1
if node scripts/build.mjs --out "$out/webroot"; then
  KAVU_WEBROOT="$out/webroot" node --test --test-reporter=tap --test-concurrency=1 test/pages/ || status=1
else
  echo "# pass 0"
  echo "# fail 1"
  status=1
fi
exit $status
