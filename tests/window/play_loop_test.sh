#!/usr/bin/env bash
# The whole loop in the launcher's real window, on a private Xvfb display,
# driven with xdotool:
#  1. a site with a small game: the launcher installs it and shows "Up to
#     date" in its 420 x 240 window; "Play" starts the game in its own folder
#     with exactly "--", "--worlds", "{site}/worlds"; the window closes and
#     the launcher exits 0.
#  2. a site that answers 404 for its manifest: the window stays on the
#     failure line; the site is published, "Retry" installs the game, and
#     "Play" starts it.
# Buttons are found by their fill colour in a screenshot; every screenshot
# stays in OUT_DIR.
# Usage: play_loop_test.sh [--wine] LAUNCHER UPDATE PUBLISHER SERVE_TEST_SITE OUT_DIR [GAME]
#   Linux:        the programs run directly; PUBLISHER is make_test_site.
#   --wine:       LAUNCHER and UPDATE are the .exe programs, run through wine
#                 (WINEPREFIX set); PUBLISHER is the Linux quellan-site, which
#                 publishes a windows-x86_64 site; GAME is play_loop_game.exe.
# UPDATE: quellan-update, which names the launcher's game directory. The site
# is served from Linux by SERVE_TEST_SITE. Exit 77: Xvfb cannot start.
# Each platform file (play_loop_posix.sh, play_loop_wine.sh) defines:
#   RUNNER                        the command (an array) a program of the build runs through
#   make_game DIR                 writes the recording game, sets GAME_EXECUTABLE
#   publish_site ROOT GAME_DIR    publishes the game as a site in ROOT
#   installed_game PORT           the game file the launcher installs for PORT
#   game_installed FILE           whether that file is in place
#   game_folder_text FILE         the folder the game must record, as it sees it
#   record_variable FILE          QUELLAN_TEST_RECORD for a record at FILE
#   platform_cleanup GAME_FILE... removes what the runs installed outside OUT_DIR
set -uo pipefail
platform=posix
if [[ ${1:-} == --wine ]]; then
  platform=wine
  shift
fi
launcher=$1 update=$2 publisher=$3 out=$5 game_program=${6:-}
SERVE_TEST_SITE=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/xvfb.sh"
source "$here/../support/launcher_drive.sh"
source "$here/play_loop_$platform.sh"

# Generous for a slow two-core machine under a sanitizer, but bounded.
WAIT_SECONDS=60

app_pid=""
window=""
stop_app() {
  if [[ -n "$app_pid" ]]; then
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=""
  fi
}
INSTALLED_GAMES=()
cleanup() { stop_app; stop_sites; xvfb_stop; platform_cleanup "${INSTALLED_GAMES[@]}"; }
trap cleanup EXIT

if ! xvfb_start; then
  echo "SKIPPED: the play-loop test needs Xvfb: $XVFB_ERROR"
  exit 77
fi
rm -rf "$out"
mkdir -p "$out"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# A check the rest of its scenario depends on: stop here.
fatal() { echo "FAIL: $*"; exit 1; }

# The game: a program that writes its working folder and then each of its
# arguments, one a line, to the file QUELLAN_TEST_RECORD names, renamed into
# place, so a complete record is the marker that the game ran. Beside it, a
# data file of a few chunks.
game_src="$out/game"
make_game "$game_src"
mkdir -p "$game_src/data"
seeded_file "$game_src/data/world.pak" 3000000 play-loop || fatal "cannot write the game's data file"

publish() {  # SITE_ROOT
  publish_site "$1" "$game_src" || fatal "publishing $1 failed"
}

start_launcher() {  # NAME SITE
  pointer_away  # not over the new window, where it would hover a button
  # In a sanitizer build: when the window closes, GLFW unloads the X and GL
  # libraries it opened, and blocks those libraries still held then look
  # leaked, with no usable stack. Our own code's leaks are the unit tests' job.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    QUELLAN_TEST_RECORD=$(record_variable "$out/$1.record") \
    "${RUNNER[@]}" "$launcher" --site "$2" >"$out/$1.stdout" 2>"$out/$1.stderr" &
  app_pid=$!
  window=$(wait_for_window Quellan)
  [[ -n "$window" ]] || fatal "$1: no visible window titled Quellan; stderr: $(cat "$out/$1.stderr")"
  local width height
  width=$(xwininfo -id "$window" | awk '/^ *Width:/ {print $2}')
  height=$(xwininfo -id "$window" | awk '/^ *Height:/ {print $2}')
  [[ "$width x $height" == "420 x 240" ]] || fail "$1: the window's client area is $width x $height"
}

# The "Up to date" view: the game file is in place and the screenshot shows
# the 160 x 40 "Play" box centred in the 420-point-wide window.
play_box=""
shows_up_to_date() {  # GAME_FILE SHOT
  game_installed "$1" || return 1
  screenshot "$window" "$2" || return 1
  play_box=$(colour_box "$2" "$BUTTON_COLOUR")
  [[ "$play_box" == "160 40 130 "* ]]
}

# The "Failed" view: text in the error colour and a button that is not "Play".
retry_box=""
shows_failure() {  # SHOT
  screenshot "$window" "$1" || return 1
  (( $(colour_pixels "$1" "$ERROR_COLOUR") > 100 )) || return 1
  retry_box=$(colour_box "$1" "$BUTTON_COLOUR")
  [[ -n "$retry_box" && "$retry_box" != "160 40 "* ]]
}

click_box() {  # "W H X Y"
  local w h x y
  read -r w h x y <<<"$1"
  click_window "$window" $((x + w / 2)) $((y + h / 2))
}

launcher_ended() { ! process_alive "$app_pid"; }

# Clicks "Play" and checks the game's record, the closed window and the
# launcher's exit status. The pointer stays still after the click: the window
# must close without any further event.
play_and_check() {  # NAME PORT GAME_FILE
  local name=$1 port=$2 game=$3
  local record="$out/$name.record"
  click_box "$play_box"
  poll "$WAIT_SECONDS" test -s "$record" || fatal "$name: the game did not start after Play"
  poll "$WAIT_SECONDS" launcher_ended ||
    fatal "$name: the launcher is still running after the game started"
  wait "$app_pid"
  local status=$?
  app_pid=""
  [[ $status -eq 0 ]] || fail "$name: the launcher exited with status $status; stderr: $(cat "$out/$name.stderr")"
  [[ -z "$(xdotool search --onlyvisible --name '^Quellan$' 2>/dev/null)" ]] ||
    fail "$name: a Quellan window is still shown"
  local expected
  expected=$(printf '%s\n' "$(game_folder_text "$game")" -- --worlds "http://127.0.0.1:$port/worlds")
  [[ "$(cat "$record")" == "$expected" ]] ||
    fail "$name: the game's folder and arguments were"$'\n'"$(cat "$record")"$'\n'"expected"$'\n'"$expected"
  echo "$name: Play started the game with $(tail -n +2 "$record" | tr '\n' ' ')in $(head -n 1 "$record")"
}

# 1. Install from a site, then Play.
serve_site "$out/site-play" "$out/site-play.log" || fatal "cannot serve the first site"
play_port=$SERVED_PORT
play_game=$(installed_game "$play_port") ||
  fatal "play: quellan-update named no game directory below the data folder"
INSTALLED_GAMES+=("$play_game")
publish "$out/site-play"
start_launcher play "http://127.0.0.1:$play_port"
poll "$WAIT_SECONDS" shows_up_to_date "$play_game" "$out/play-up-to-date.png" ||
  fatal "play: no Up to date view with the game installed (last screenshot $out/play-up-to-date.png)"
echo "play: installed, Up to date with Play at $play_box (w h x y)"
play_and_check play "$play_port" "$play_game"

# 2. A site without a manifest, mended, then Retry.
serve_site "$out/site-retry" "$out/site-retry.log" || fatal "cannot serve the second site"
retry_port=$SERVED_PORT
retry_game=$(installed_game "$retry_port") ||
  fatal "retry: quellan-update named no game directory below the data folder"
INSTALLED_GAMES+=("$retry_game")
start_launcher retry "http://127.0.0.1:$retry_port"
poll "$WAIT_SECONDS" shows_failure "$out/retry-failed.png" ||
  fatal "retry: no failure line (last screenshot $out/retry-failed.png)"
grep -q "manifest.json 404" "$out/site-retry.log" || fail "retry: the site never answered 404 for the manifest"
[[ ! -e "$retry_game" ]] || fail "retry: a game was installed from a site without a manifest"
sleep 1  # the window stays on the failure, it does not close or move on by itself
process_alive "$app_pid" || fatal "retry: the launcher ended on a failed update"
shows_failure "$out/retry-failed-still.png" || fail "retry: the failure line did not stay"
echo "retry: failure shown with Retry at $retry_box (w h x y)"

publish "$out/site-retry"
click_box "$retry_box"
pointer_away  # a hovered button changes colour: keep the pointer off the next view
poll "$WAIT_SECONDS" shows_up_to_date "$retry_game" "$out/retry-up-to-date.png" ||
  fatal "retry: Retry did not install the game (last screenshot $out/retry-up-to-date.png)"
echo "retry: Retry installed the game, Up to date with Play at $play_box (w h x y)"
play_and_check retry "$retry_port" "$retry_game"

if ((failures > 0)); then
  echo "$failures check(s) failed; screenshots in $out"
  exit 1
fi
echo "the play loop passed; screenshots in $out"
