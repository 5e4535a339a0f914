#!/usr/bin/env bash
# The launcher's update of itself as the player meets it, under Wine on a
# private Xvfb display: quellan-launcher-test-site.exe (default site
# https://localhost, trusting the build folder's test authority) runs for its
# default site, which offers another launcher (the same program with bytes
# appended, so another hash) and a game. The old launcher ends with status
# 0, its file now holds the new launcher, the new launcher's window opens
# (its process maps that file) and installs the game; "Play" starts the game
# with "--", "--worlds", "https://localhost/worlds"; the file the old one was
# set aside as (quellan-launcher.exe.old-<16 hex>) is gone after a later start.
# The site is served by nginx over https on 127.0.0.1:443 in a network
# namespace of the test's own. Wine's sockets are made by its wineserver, so
# the test's programs run in a Wine prefix of their own (WINDOWS_BUILD_DIR/
# wineprefix-netns, kept between runs) whose wineserver runs in that
# namespace and is stopped when the test ends. Run by the windows stage of
# scripts/test.
# Usage: self_update_wine_test.sh LINUX_QUELLAN_SITE WINDOWS_BUILD_DIR OUT_DIR
# Exit 77: no network namespace, Xvfb or nginx.
set -uo pipefail
if [[ -z ${QUELLAN_OWN_NETNS:-} ]]; then
  unshare -n true 2>/dev/null || { echo "SKIPPED: cannot make a network namespace (unshare -n)"; exit 77; }
  exec unshare -n env QUELLAN_OWN_NETNS=1 bash "$0" "$@"
fi
ip link set lo up || { echo "FAIL: cannot bring up the namespace's loopback"; exit 1; }
tool=$1
mkdir -p "$3"
out=$(cd "$3" && pwd)  # absolute: nginx takes its files relative to its prefix
windows_build=$(cd "$2" && pwd)
test_ca=$windows_build/tests/windows/test-ca
export WINEPREFIX=$windows_build/wineprefix-netns WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
mkdir -p "$WINEPREFIX"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/xvfb.sh"
source "$here/../support/launcher_drive.sh"
source "$here/../tools/nginx_lib.sh"
WAIT_SECONDS=${WAIT_SECONDS:-60}

nginx_pid= data=
cleanup() {
  local pid
  for pid in $(xdotool search --name '^Quellan$' getwindowpid %@ 2>/dev/null); do kill "$pid" 2>/dev/null; done
  nginx_stop "$nginx_pid"
  xvfb_stop
  [[ -n $data ]] && rm -rf "$data/game" "$data/launcher" "$data/staging"
  wineserver -k 2>/dev/null
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
fatal() {
  echo "FAIL: $*"
  import -window root "$out/at-failure.png" 2>/dev/null  # what the screen showed
  exit 1
}

xvfb_start || { echo "SKIPPED: $XVFB_ERROR"; exit 77; }
rm -rf "$out"
mkdir -p "$out/install" "$out/game/bin" "$out/game/data"
chmod 755 "$out"

wineserver -p  # one wineserver, in this namespace, for every run below
"$here/prepare_wine_prefix.sh"

# The default site's folders: the top of the prefix's data folder, which
# quellan-update names as the parent of its "sites" folder.
site_dir=$(winepath -u "$(wine "$windows_build/tools/quellan-update.exe" --site http://127.0.0.1:1 --print-game-dir | tr -d '\r')")
data=$(dirname "$(dirname "$(dirname "$site_dir")")")
[[ $data == "$WINEPREFIX/dosdevices/c:/users/"* ]] || fatal "the data folder [$data] is not in the Wine prefix"
rm -rf "$data/game" "$data/launcher" "$data/staging"

# The old launcher in a folder of its own; the new one is the same program
# with a marker appended (Windows ignores bytes after an image's sections).
launcher=$out/install/quellan-launcher.exe
cp "$windows_build/tests/windows/quellan-launcher-test-site.exe" "$launcher"
{ cat "$launcher"; printf 'the newer launcher of self_update_wine_test\n'; } >"$out/new-launcher.exe"
cp "$windows_build/tests/windows/play_loop_game.exe" "$out/game/bin/game.exe"
seeded_file "$out/game/data/world.pak" 2000000 self-update || fatal "cannot write the game's data file"
"$tool" publish --game "$out/game" --launcher "$out/new-launcher.exe" --executable bin/game.exe \
  --platform windows-x86_64 --version 1 --out "$out/site" >/dev/null 2>"$out/publish.err" ||
  fatal "publish: $(cat "$out/publish.err")"

# https://localhost on 443, with a certificate the test authority signed.
openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout "$out/server.key" -out "$out/server.csr" 2>"$out/err" &&
  openssl x509 -req -in "$out/server.csr" -CA "$test_ca/ca.pem" -CAkey "$test_ca/ca.key" \
    -CAserial "$out/ca.srl" -CAcreateserial -days 2 -out "$out/server.pem" \
    -extfile <(printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n') 2>"$out/err" ||
  fatal "the server certificate: $(cat "$out/err")"
chmod 644 "$out/server.key"
sed -e "s|listen @LISTEN@;|listen @LISTEN@ ssl; ssl_certificate $out/server.pem; ssl_certificate_key $out/server.key;|" \
  "$here/../../docs/nginx-site.conf" >"$out/tls-site.conf"
mkdir -p "$out/nginx"
NGINX_PORT=443 nginx_start "$out/nginx" "$out/tls-site.conf" "$out/site" 1 || { echo "SKIPPED: $nginx_error"; exit 77; }

game=$data/game/bin/game.exe
record=$out/play.record
window=""
shows_up_to_date() {  # SHOT
  [[ -f $game ]] || return 1
  screenshot "$window" "$1" || return 1
  play_box=$(colour_box "$1" "$BUTTON_COLOUR")
  [[ "$play_box" == "160 40 130 "* ]]
}
set_aside_files() { (cd "$out/install" && ls -A | grep -E '^quellan-launcher\.exe\.old-[0-9a-f]{16}$'); }

# 1. The old launcher replaces itself and ends.
pointer_away
QUELLAN_TEST_RECORD=$(winepath -w "$record") wine "$launcher" >"$out/old.stdout" 2>"$out/old.stderr" &
old_pid=$!
old_ended() { ! process_alive "$old_pid"; }
poll "$WAIT_SECONDS" old_ended || fatal "the old launcher did not end; stderr: $(cat "$out/old.stderr")"
wait "$old_pid"
status=$?
[[ $status -eq 0 ]] || fail "the old launcher exited with status $status: $(cat "$out/old.stderr")"
cmp -s "$launcher" "$out/new-launcher.exe" || fatal "the launcher's file was not replaced by the new launcher"
[[ -n $(set_aside_files) ]] || fail "no set-aside file of the old launcher: $(ls -A "$out/install" | tr '\n' ' ')"

# 2. The new launcher's window: its process maps the replaced file, it
# installs the game, and Play starts it.
window=$(wait_for_window Quellan)
[[ -n $window ]] || fatal "the new launcher opened no window titled Quellan"
new_pid=$(xdotool getwindowpid "$window")
grep -qF "$launcher" "/proc/$new_pid/maps" || fail "the process of the new window does not map $launcher"
poll "$WAIT_SECONDS" shows_up_to_date "$out/new-up-to-date.png" ||
  fatal "the new launcher shows no Up to date view with the game installed (last screenshot $out/new-up-to-date.png)"
[[ ! -e $data/launcher ]] || fail "the launcher's work folder is still there"
read -r w h x y <<<"$play_box"
click_window "$window" $((x + w / 2)) $((y + h / 2))
poll "$WAIT_SECONDS" test -s "$record" || fatal "the game did not start after Play"
expected=$(printf '%s\n' "$(winepath -w "$(dirname "$game")")" -- --worlds https://localhost/worlds)
[[ $(cat "$record") == "$expected" ]] ||
  fail "the game's folder and arguments were"$'\n'"$(cat "$record")"$'\n'"expected"$'\n'"$expected"
new_ended() { ! process_alive "$new_pid"; }
poll "$WAIT_SECONDS" new_ended || fail "the new launcher still runs after Play"
echo "self-update: the new launcher started, installed the game and started it with $(tail -n +2 "$record" | tr '\n' ' ')"

# 3. A later start: nothing to replace, and the set-aside file is removed.
pointer_away  # off the spot of the Play button just clicked
wine "$launcher" >"$out/later.stdout" 2>"$out/later.stderr" &
later_pid=$!
window=$(wait_for_window Quellan)
[[ -n $window ]] || fatal "the later start opened no window titled Quellan"
poll "$WAIT_SECONDS" shows_up_to_date "$out/later-up-to-date.png" || fail "the later start shows no Up to date view"
no_set_aside() { [[ -z $(set_aside_files) ]]; }
poll "$WAIT_SECONDS" no_set_aside || fail "the set-aside launcher is still there after a later start: $(set_aside_files)"
cmp -s "$launcher" "$out/new-launcher.exe" || fail "the later start changed the launcher's file"
kill "$later_pid" 2>/dev/null
wait "$later_pid" 2>/dev/null

if ((failures > 0)); then
  echo "$failures check(s) failed; screenshots in $out"
  exit 1
fi
echo "the self-update under Wine passed; screenshots in $out"
