#!/usr/bin/env bash
# scripts/run without a display, as on a fresh machine without a desktop: it
# must run the whole demo by itself and leave nothing running. Checks:
#  - it exits 0;
#  - the screenshots it names are real pictures of the 420 x 240 window:
#    "checking" (no button or bar yet), "up-to-date" (the 160 x 40 Play
#    button), and "downloading", when caught, with a filled bar;
#  - the game's command line, printed after the click on Play, has --worlds
#    and the site's worlds URL;
#  - quellan-update's progress line for the next release is printed;
#  - no process it started (Xvfb, quellan-site serve, the launcher) is left,
#    and its server no longer answers.
# Usage: tests/demo/headless_demo_test.sh
# (QUELLAN_BUILD_DIR, as scripts/run takes it: the build folder to reuse)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root" || exit 1
source tests/support/launcher_drive.sh
build=${QUELLAN_BUILD_DIR:-build/release}
[[ $build == /* ]] || build=$root/$build
shots=$build/demo/screenshots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# In a session of its own: whatever it leaves running is found by session id.
# shellcheck disable=SC2016  # ($$ is the inner shell's, the session leader)
setsid --wait bash -c 'echo $$ >"$1"; shift; exec "$@"' _ "$work/sid" \
  env -u DISPLAY -u WAYLAND_DISPLAY scripts/run --reset >"$work/out" 2>&1
status=$?
cat "$work/out"
echo "--- scripts/run exited with status $status"
((status == 0)) || fail "scripts/run exited with status $status"
sid=$(cat "$work/sid")

# A picture of the whole window, not of a blank or half-drawn one.
window_picture() {  # NAME
  local file=$shots/$1.png size colours
  [[ -s $file ]] || { fail "no $1 screenshot ($file)"; return 1; }
  size=$(identify -format '%w %h' "$file" 2>/dev/null)
  [[ $size == "420 240" ]] || fail "$1.png is '$size', not the 420 x 240 window"
  colours=$(convert "$file" -format '%k' info: 2>/dev/null)
  ((${colours:-0} > 1)) || fail "$1.png has a single colour"
}

if window_picture checking; then
  [[ -z $(colour_box "$shots/checking.png" "$BUTTON_COLOUR")$(colour_box "$shots/checking.png" "$BAR_COLOUR") ]] ||
    fail "checking.png shows a button or a progress bar"
fi
if [[ -e $shots/downloading.png ]] && window_picture downloading; then
  [[ -n $(colour_box "$shots/downloading.png" "$BAR_COLOUR") ]] || fail "downloading.png shows no filled bar"
fi
if window_picture up-to-date; then
  [[ $(colour_box "$shots/up-to-date.png" "$BUTTON_COLOUR") == "160 40 "* ]] ||
    fail "up-to-date.png shows no 160 x 40 Play button"
fi
grep -q "screenshots: ${shots#"$root"/}/\*\.png" "$work/out" || fail "the output does not say where the screenshots are"

url=$(sed -n 's/^demo: serving release [0-9]* of the sample game at //p' "$work/out" | head -n 1)
[[ $url == http://127.0.0.1:* ]] || fail "the output names no served site"
grep -qxF "  Quellan demo game started with: -- --worlds $url/worlds" "$work/out" ||
  fail "the output lacks the game's command line with --worlds $url/worlds"
grep -qE "^demo: quellan-update: downloaded [1-9][0-9]* bytes of chunks" "$work/out" ||
  fail "the output lacks quellan-update's bytes fetched"

# Everything ended with the script (the game, the launcher's child, may take
# a moment after its last line).
left_in_session() { ps -e -o sid=,pid=,args= | awk -v sid="$sid" '$1 == sid'; }
session_ended() { [[ -z $(left_in_session) ]]; }
poll 10 session_ended || fail "still running after scripts/run ended:"$'\n'"$(left_in_session)"
if [[ -n $url ]] && curl -s -o /dev/null --max-time 5 "$url/download/linux-x86_64/manifest.json"; then
  fail "the demo's server still answers at $url"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the headless demo passed; screenshots in ${shots#"$root"/}"
