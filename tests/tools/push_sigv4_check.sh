#!/usr/bin/env bash
# Publishes a small site and runs push_sigv4_check.py on it: push's SigV4
# signatures against botocore's. Exit 77 (skipped) without python3-botocore
# (scripts/deps test installs it), except under CI, where that fails.
# Usage: push_sigv4_check.sh QUELLAN_SITE
set -uo pipefail
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
if ! python3 -c 'import botocore.auth' 2>/dev/null; then
  echo "python3-botocore is not installed (scripts/deps test installs it)" >&2
  [[ ${CI:-} == true ]] && exit 1
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/site_test_lib.sh"
mkdir -p "$work/game/bin"
seeded game 600000 >"$work/game/bin/game"
seeded launcher 100000 >"$work/launcher"
"$tool" keygen --out "$work/key.pem" >/dev/null || { echo "keygen failed" >&2; exit 1; }
"$tool" publish --game "$work/game" --launcher "$work/launcher" --executable bin/game \
  --out "$work/site" --signing-key "$work/key.pem" --no-expiry >/dev/null || { echo "publish failed" >&2; exit 1; }
python3 "$here/push_sigv4_check.py" "$tool" "$work/site"
