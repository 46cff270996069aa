#!/usr/bin/env bash
# Makes the update tests' minisign key pair (no password) in <folder> and a header that holds
# the public key in the form the application's configuration takes (Base64 of the key file).
#   make_test_key.sh <folder>
set -euo pipefail
out=$1
mkdir -p "$out"
minisign -G -W -f -p "$out/update-test.pub" -s "$out/update-test.sec" >/dev/null
{
  echo '// Made by make_test_key.sh: the public key of the update tests.'
  echo '#pragma once'
  echo '#include <string_view>'
  echo 'namespace kavu_e2e {'
  printf 'inline constexpr std::string_view kUpdateTestPublicKey = "%s";\n' \
    "$(base64 -w0 "$out/update-test.pub")"
  echo '}  // namespace kavu_e2e'
} >"$out/update_test_key.hpp"
