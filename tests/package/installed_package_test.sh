#!/usr/bin/env bash
# The installed quellan package, used as a player and a release engineer
# would, from /usr/bin only:
#  1. dpkg -L quellan lists exactly the programs, the desktop entry, the
#     metainfo, the icons and the manual pages (no library, header or test
#     file), and man finds each program's page;
#  2. quellan-site keygen + publish make a signed site of a small generated
#     game, and quellan-site serve serves it on 127.0.0.1;
#  3. quellan-update --trusted-key installs the game: the same bytes;
#  4. quellan-launcher, on a private Xvfb display, installs it into another
#     data folder and shows "Up to date"; its window's class is the desktop
#     entry's StartupWMClass; "Play" starts the installed game in its folder
#     and the launcher exits 0;
#  5. dpkg --verify finds every installed file as the package shipped it.
# Run it after installing the .deb (scripts/test's package stage does).
# Usage: installed_package_test.sh [OUT_DIR]   (screenshots and logs; default: a temporary folder)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/xvfb.sh"
source "$here/../support/launcher_drive.sh"

bin=/usr/bin
WAIT_SECONDS=60
work=$(mktemp -d)
out=${1:-$work/out}
rm -rf "$out"
mkdir -p "$out"
server=""
app_pid=""
cleanup() {
  [[ -n $app_pid ]] && { kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; }
  [[ -n $server ]] && { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# A check the rest depends on: stop here.
fatal() { echo "FAIL: $*" >&2; exit 1; }

# 1. The installed files, exactly.
dpkg-query -W -f='${Status}' quellan 2>/dev/null | grep -q "install ok installed" ||
  fatal "the quellan package is not installed"
expected=$work/expected-files
{
  for program in quellan-launcher quellan-site quellan-update; do
    echo "/usr/bin/$program"
    echo "/usr/share/man/man1/$program.1.gz"
  done
  echo /usr/share/applications/com.velmont.quellan.desktop
  echo /usr/share/metainfo/com.velmont.quellan.metainfo.xml
  echo /usr/share/icons/hicolor/scalable/apps/com.velmont.quellan.svg
  for size in 16 32 48 64 128 256; do
    echo "/usr/share/icons/hicolor/${size}x${size}/apps/com.velmont.quellan.png"
  done
} | sort >"$expected"
# Folders are listed too; only what is not a folder counts.
dpkg -L quellan | while read -r path; do [[ -d $path ]] || echo "$path"; done | sort >"$work/installed-files"
diff "$expected" "$work/installed-files" >"$work/files.diff" ||
  fail "dpkg -L quellan (>) differs from the expected files (<):"$'\n'"$(cat "$work/files.diff")"
for program in quellan-launcher quellan-site quellan-update; do
  [[ $(man -w "$program" 2>/dev/null) == "/usr/share/man/man1/$program.1.gz" ]] ||
    fail "man -w $program finds [$(man -w "$program" 2>&1)]"
done

# 2. A small game published, signed, and served by the installed tool.
game=$work/game
mkdir -p "$game/bin" "$game/data/levels"
cat >"$game/bin/game" <<'EOF'
#!/bin/sh
# Writes its working folder and its arguments, then renames the record into
# place: a complete record is the sign that the game ran.
{ pwd -P; for arg in "$@"; do printf '%s\n' "$arg"; done; } >"$QUELLAN_TEST_RECORD.part"
mv "$QUELLAN_TEST_RECORD.part" "$QUELLAN_TEST_RECORD"
EOF
chmod 755 "$game/bin/game"
seeded_file "$game/data/world.pak" 3000000 installed-package || fatal "cannot write the game's data file"
seeded_file "$game/data/levels/one.lvl" 70000 installed-package-level || fatal "cannot write a level file"
: >"$game/data/empty.cfg"

site=$work/site
"$bin/quellan-site" keygen --out "$work/release.pem" >"$work/public-key" 2>"$work/keygen.err" ||
  fatal "quellan-site keygen: $(cat "$work/keygen.err")"
public_key=$(head -n 1 "$work/public-key")
"$bin/quellan-site" publish --game "$game" --launcher "$bin/quellan-launcher" --executable bin/game \
  --version 1 --out "$site" --signing-key "$work/release.pem" --expires-in 1 \
  >"$out/publish.out" 2>"$out/publish.err" || fatal "quellan-site publish: $(cat "$out/publish.err")"
"$bin/quellan-site" verify "$site" --trusted-key "$public_key" >"$out/verify.out" 2>&1 ||
  fail "quellan-site verify: $(cat "$out/verify.out")"

"$bin/quellan-site" serve "$site" --port 0 >"$work/serve.out" 2>"$out/serve.err" &
server=$!
served_url() { [[ -n $(head -n 1 "$work/serve.out") ]]; }
poll 30 served_url || fatal "quellan-site serve printed no URL: $(cat "$out/serve.err")"
url=$(head -n 1 "$work/serve.out")
[[ $url == http://127.0.0.1:* ]] || fatal "quellan-site serve printed [$url], not a URL on 127.0.0.1"

# 3. quellan-update installs the game, byte for byte, demanding the signature.
update_data=$work/update-data
printed=$(XDG_DATA_HOME=$update_data "$bin/quellan-update" --site "$url" --trusted-key "$public_key" \
  2>"$out/update.err") || fatal "quellan-update: $(cat "$out/update.err")"
update_game_dir=$(XDG_DATA_HOME=$update_data "$bin/quellan-update" --site "$url" --print-game-dir) ||
  fatal "quellan-update --print-game-dir failed"
[[ $update_game_dir == "$update_data"/* ]] || fail "quellan-update installs into [$update_game_dir], not below XDG_DATA_HOME"
[[ $printed == "$update_game_dir/bin/game" ]] || fail "quellan-update printed [$printed], not $update_game_dir/bin/game"
diff -r "$game" "$update_game_dir" >"$work/update.diff" 2>&1 ||
  fail "the game quellan-update installed differs from the published one: $(cat "$work/update.diff")"
[[ -x $update_game_dir/bin/game ]] || fail "the installed bin/game is not executable"

# 4. The launcher installs it too, shows Up to date, and Play starts the game.
xvfb_start || fatal "the launcher's part needs Xvfb: $XVFB_ERROR"
launcher_data=$work/launcher-data
launcher_game_dir=$(XDG_DATA_HOME=$launcher_data "$bin/quellan-update" --site "$url" --print-game-dir) ||
  fatal "quellan-update --print-game-dir failed for the launcher's data folder"
record=$work/record
pointer_away  # not over the new window, where it would hover a button
XDG_DATA_HOME=$launcher_data QUELLAN_TEST_RECORD=$record \
  "$bin/quellan-launcher" --site "$url" >"$out/launcher.out" 2>"$out/launcher.err" &
app_pid=$!
window=$(wait_for_window Quellan)
[[ -n $window ]] || fatal "no visible window titled Quellan; stderr: $(cat "$out/launcher.err")"

wm_class=$(xprop -id "$window" WM_CLASS 2>/dev/null | sed -n 's/.*= "\(.*\)", "\(.*\)"$/\2/p')
startup_class=$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/com.velmont.quellan.desktop)
[[ -n $wm_class && $wm_class == "$startup_class" ]] ||
  fail "the window's class is [$wm_class], the desktop entry's StartupWMClass [$startup_class]"

play_box=""
shows_up_to_date() {
  [[ -x $launcher_game_dir/bin/game ]] || return 1
  screenshot "$window" "$out/up-to-date.png" || return 1
  play_box=$(colour_box "$out/up-to-date.png" "$BUTTON_COLOUR")
  [[ $play_box == "160 40 130 "* ]]  # the Play button, centred in the 420-wide window
}
poll "$WAIT_SECONDS" shows_up_to_date ||
  fatal "no Up to date view with the game installed (last screenshot $out/up-to-date.png)"
diff -r "$game" "$launcher_game_dir" >"$work/launcher.diff" 2>&1 ||
  fail "the game the launcher installed differs from the published one: $(cat "$work/launcher.diff")"

read -r w h x y <<<"$play_box"
click_window "$window" $((x + w / 2)) $((y + h / 2))
poll "$WAIT_SECONDS" test -s "$record" || fatal "Play did not start the game"
launcher_ended() { ! process_alive "$app_pid"; }
poll "$WAIT_SECONDS" launcher_ended || fatal "the launcher still runs after the game started"
wait "$app_pid"
status=$?
app_pid=""
[[ $status -eq 0 ]] || fail "the launcher exited with status $status: $(cat "$out/launcher.err")"
# The game runs in its program's folder, with the arguments the launcher gives every game.
expected_record=$(printf '%s\n' "$(cd "$launcher_game_dir/bin" && pwd -P)" -- --worlds "$url/worlds")
[[ $(cat "$record") == "$expected_record" ]] ||
  fail "the game's folder and arguments were"$'\n'"$(cat "$record")"$'\n'"expected"$'\n'"$expected_record"

# 5. Using the programs changed none of the package's files (a packaged
# launcher leaves itself to the package manager).
verify_out=$(dpkg --verify quellan 2>&1) && [[ -z $verify_out ]] ||
  fail "dpkg --verify quellan after use: $verify_out"

if ((failures > 0)); then
  echo "installed_package_test: $failures check(s) failed" >&2
  exit 1
fi
echo "installed_package_test: all checks passed"
