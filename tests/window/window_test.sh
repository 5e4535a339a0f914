#!/usr/bin/env bash
# The real launcher window on a private Xvfb display: title "Quellan", a
# 420 x 240 client area that cannot be resized, and a screenshot that is not
# blank. The preview program's four views are checked and kept the same way.
# Usage: window_test.sh LAUNCHER PREVIEW OUT_DIR   (exit 77: Xvfb cannot start)
set -uo pipefail
launcher=$1 preview=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/xvfb.sh"

app_pid=""
stop_app() {
  if [[ -n "$app_pid" ]]; then
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=""
  fi
}
cleanup() { stop_app; xvfb_stop; }
trap cleanup EXIT

if ! xvfb_start; then
  echo "SKIPPED: the window test needs Xvfb: $XVFB_ERROR"
  exit 77
fi
mkdir -p "$out"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

check_window() {  # NAME COMMAND...
  local name=$1
  shift
  "$@" 2>"$out/$name.stderr" &
  app_pid=$!
  local id
  id=$(wait_for_window Quellan)
  if [[ -z "$id" ]]; then
    fail "$name: no visible window titled Quellan"
    cat "$out/$name.stderr"
    stop_app
    return
  fi
  local title width height hints
  title=$(xdotool getwindowname "$id")
  [[ "$title" == "Quellan" ]] || fail "$name: window title is '$title'"
  width=$(xwininfo -id "$id" | awk '/^ *Width:/ {print $2}')
  height=$(xwininfo -id "$id" | awk '/^ *Height:/ {print $2}')
  [[ "$width x $height" == "420 x 240" ]] || fail "$name: client area is $width x $height"
  # A window that cannot be resized has equal minimum and maximum sizes.
  hints=$(xprop -id "$id" WM_NORMAL_HINTS)
  grep -q "minimum size: 420 by 240" <<<"$hints" && grep -q "maximum size: 420 by 240" <<<"$hints" ||
    fail "$name: window is resizable: $hints"
  screenshot "$id" "$out/$name.png" || fail "$name: screenshot $out/$name.png is blank"
  kill -0 "$app_pid" 2>/dev/null || fail "$name: the program ended while its window was shown"
  stop_app
  echo "$name: window checked, screenshot $out/$name.png"
}

# A site that refuses at once, and a private data directory: nothing is installed.
XDG_DATA_HOME="$out/data" check_window launcher "$launcher" --site http://127.0.0.1:9/
check_window checking "$preview" checking
check_window downloading "$preview" downloading 999999 1500000
check_window up-to-date "$preview" up-to-date /opt/quellan/quellan
check_window failed "$preview" failed \
  "fetching https://example.invalid/download/linux-x86_64/manifest.json: Could not resolve hostname"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all window checks passed"
