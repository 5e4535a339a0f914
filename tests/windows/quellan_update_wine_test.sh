#!/usr/bin/env bash
# quellan-update.exe under Wine against a windows-x86_64 site that the Linux
# quellan-site publishes and Debian's nginx serves on this machine with
# docs/nginx-site.conf, over http and over https:
#   a fresh install equals the published game and prints the Windows path of
#   bin\game.exe; a second run makes one request (the manifest); a changed
#   release downloads only the chunks it added.
# Over https, quellan-update-test-roots.exe (the same program trusting only
# the build folder's test authority) runs the loop, and the shipped
# quellan-update.exe, which trusts only the public roots, must refuse the
# site and install nothing. A signed release installs with --trusted-key of
# its key (then a re-check is the manifest and its signature) and is refused
# with another key, nothing installed.
# Run by the windows stage of scripts/test, with WINEPREFIX set and a
# wineserver running. Skips (status 77) only when nginx cannot start.
# Usage: quellan_update_wine_test.sh LINUX_QUELLAN_SITE WINDOWS_BUILD_DIR
set -uo pipefail
tool=$1
windows_build=$(cd "$2" && pwd)
update_exe=$windows_build/tools/quellan-update.exe
test_roots_exe=$windows_build/tests/windows/quellan-update-test-roots.exe
test_ca=$windows_build/tests/windows/test-ca
here=$(cd "$(dirname "$0")" && pwd)
template=$here/../../docs/nginx-site.conf
: "${WINEPREFIX:?the Wine prefix of the windows stage}"
work=$(mktemp -d)
nginx_pid=
cleanup() {
  nginx_stop "$nginx_pid"
  rm -rf "$work"
}
trap cleanup EXIT
source "$here/../tools/site_test_lib.sh"
source "$here/../tools/nginx_lib.sh"
chmod 755 "$work"  # nginx's workers read the site as another user

# A server certificate for "localhost" (Schannel matches the name, not an
# address), signed by the build folder's test authority.
openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout "$work/server.key" \
  -out "$work/server.csr" 2>"$work/err" &&
  openssl x509 -req -in "$work/server.csr" -CA "$test_ca/ca.pem" -CAkey "$test_ca/ca.key" \
    -CAserial "$work/ca.srl" -CAcreateserial -days 2 -out "$work/server.pem" \
    -extfile <(printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n') 2>"$work/err" ||
  { echo "FAIL: the server certificate: $(cat "$work/err")" >&2; exit 1; }
chmod 644 "$work/server.key"
sed -e "s|listen @LISTEN@;|listen @LISTEN@ ssl; ssl_certificate $work/server.pem; ssl_certificate_key $work/server.key;|" \
  "$template" >"$work/tls-site.conf"

# wine_run EXE ARGS...: one run under Wine; its standard output (line ends
# made Unix ones) in $work/out, its error output likewise in $work/err, status in $status.
wine_run() {
  wine "$@" >"$work/out.raw" 2>"$work/err.raw"
  status=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
  tr -d '\r' <"$work/err.raw" >"$work/err"
}

# settled_log: the access log, once nginx has written its last line (it logs
# just after a response is sent).
settled_log() {
  local lines=-1
  while [[ $(wc -l <"$log") != "$lines" ]]; do
    lines=$(wc -l <"$log")
    sleep 0.1
  done
  cat "$log"
}
game_chunk_ids() { jq -r '.game[].chunks[].hash' "$1" | sort -u; }
fetched_chunks() { settled_log | sed -n 's|^/download/chunks/\([0-9a-f]\{64\}\) 200 .*|\1|p' | sort; }

# serve NAME TEMPLATE SCHEME: a fresh site and game for one scenario, served
# by nginx; sets game, site, manifest, url, log, installed_windows and
# installed (the game folder quellan-update uses, as Windows and Unix paths).
serve() {
  local name=$1 conf=$2 scheme=$3
  nginx_stop "$nginx_pid"
  nginx_pid=
  game=$work/$name/game site=$work/$name/site
  manifest=$site/download/windows-x86_64/manifest.json
  mkdir -p "$work/$name"
  make_game "$game"
  mv "$game/bin/game" "$game/bin/game.exe"
  nginx_start "$work/$name/nginx" "$conf" "$site" 1 || { echo "SKIPPED: $nginx_error"; exit 77; }
  log=$work/$name/nginx/access.log
  url=$scheme://localhost:${nginx_url##*:}
  wine_run "$update_exe" --site "$url" --print-game-dir
  installed_windows=$(cat "$work/out")
  installed=$(winepath -u "$installed_windows" 2>/dev/null)
  # Each port is a site of its own: its folder must not be there yet, and is
  # removed after the scenario (only below the prefix's user folders).
  [[ $installed == "$WINEPREFIX/dosdevices/c:/users/"*/game ]] ||
    { echo "FAIL: $name: the game folder [$installed_windows] is not in the Wine prefix" >&2; exit 1; }
  rm -rf "$(dirname "$installed")"
}

publish() {  # VERSION [publish options...]
  local version=$1
  shift
  "$tool" publish --game "$game" --launcher "$work/launcher" --executable bin/game.exe \
    --platform windows-x86_64 --version "$version" --out "$site" "$@" >/dev/null 2>"$work/err" ||
    fail "publish $version: $(cat "$work/err")"
}

# update NAME EXE [ARGS...]: one run that must succeed, print bin\game.exe's
# Windows path and leave an install equal to the game. The log is emptied
# first, so that it then holds this run's requests.
update() {
  local name=$1
  shift
  : >"$log"
  wine_run "$@" --site "$url"
  [[ $status == 0 ]] || { fail "$name: exit status $status: $(cat "$work/err")"; return; }
  [[ $(cat "$work/out") == "$installed_windows\\bin\\game.exe" ]] ||
    fail "$name: printed [$(cat "$work/out")], expected [$installed_windows\\bin\\game.exe]"
  diff -r "$game" "$installed" >"$work/diff" 2>&1 || fail "$name: the install differs from the game: $(cat "$work/diff")"
}

# release_loop NAME EXE [ARGS...]: install, re-check, change and update.
release_loop() {
  local name=$1
  shift
  publish 1
  update "$name: fresh install" "$@"
  [[ $(fetched_chunks) == "$(game_chunk_ids "$manifest")" ]] ||
    fail "$name: a fresh install fetched [$(fetched_chunks | tr '\n' ' ')], not every game chunk once"
  cp "$manifest" "$work/old-manifest.json"

  update "$name: re-check" "$@"
  [[ $(settled_log) == "/download/windows-x86_64/manifest.json 200 "* && $(settled_log | wc -l) == 1 ]] ||
    fail "$name: a re-check made other requests than the manifest's: $(settled_log)"
  grep -q '^downloaded' "$work/err" && fail "$name: a re-check downloaded: $(cat "$work/err")"

  # A change: bytes inserted in the middle of the large file, a file added.
  {
    head -c 1700000 "$game/data/big.pak"
    seeded inserted 20000
    tail -c +1700001 "$game/data/big.pak"
  } >"$work/big.pak" && mv "$work/big.pak" "$game/data/big.pak"
  seeded added 300000 >"$game/data/added.pak"
  publish 2
  update "$name: update" "$@"
  local added
  added=$(comm -13 <(game_chunk_ids "$work/old-manifest.json") <(game_chunk_ids "$manifest"))
  [[ $(fetched_chunks) == "$added" ]] ||
    fail "$name: the update fetched [$(fetched_chunks | tr '\n' ' ')], expected the new chunks [$(echo $added)]"
  local downloaded size
  downloaded=$(sed -n 's/^downloaded \([0-9]*\) bytes of chunks$/\1/p' "$work/err")
  size=$(du -sb --apparent-size "$game" | cut -f1)
  [[ -n $downloaded ]] && ((downloaded < size / 4)) ||
    fail "$name: the update downloaded [${downloaded:-nothing}] bytes of a ${size}-byte game: $(cat "$work/err")"
  rm -rf "$(dirname "$installed")"
}

seeded launcher 5000 >"$work/launcher"

# 0. The command line as Windows holds it: a site address outside the ANSI
# code page reaches the program whole, and names its folder.
wine_run "$update_exe" --site "http://例え.test:1" --print-game-dir
[[ $status == 0 && $(cat "$work/out") == *'\sites\例え.test_1\game' ]] ||
  fail "a site address outside the ANSI code page: exit status $status, printed [$(cat "$work/out")]"

# 1. http.
serve http "$template" http
release_loop "http" "$update_exe"

# 2. https: the program with the public roots refuses the test authority's
# certificate before anything is written; the test-roots one runs the loop.
serve https "$work/tls-site.conf" https
publish 1
wine_run "$update_exe"  --site "$url"
[[ $status == 1 && $(cat "$work/err") == "fetching $url/download/windows-x86_64/manifest.json: "* ]] ||
  fail "https with the public roots: exit status $status: $(cat "$work/err")"
[[ ! -e $(dirname "$installed") ]] || fail "https with the public roots: the site's folder was made"
release_loop "https" "$test_roots_exe"

# 3. A signed release: another key is refused with nothing installed, its
# own key installs it and a re-check fetches the manifest and its signature.
serve signed "$template" http
"$tool" keygen --out "$work/release.pem" >"$work/key" 2>"$work/err" &&
  "$tool" keygen --out "$work/other.pem" >"$work/other" 2>>"$work/err" ||
  fail "keygen: $(cat "$work/err")"
publish 1 --signing-key "$work/release.pem" --expires-in 30
wine_run "$update_exe" --site "$url" --trusted-key "$(cat "$work/other")"
[[ $status == 1 && $(cat "$work/err") == *"signed by $(cat "$work/key"), which is not a trusted release key" ]] ||
  fail "another key: exit status $status: $(cat "$work/err")"
[[ ! -e $installed ]] || fail "another key: the game folder was made"
update "signed release" "$update_exe" --trusted-key "$(cat "$work/key")"
update "signed re-check" "$update_exe" --trusted-key "$(cat "$work/key")"
[[ $(settled_log | cut -d' ' -f1,2) == "/download/windows-x86_64/manifest.json 200
/download/windows-x86_64/signatures/$("$tool" hash "$manifest").sig 200" ]] ||
  fail "a signed re-check made other requests than the manifest and its signature: $(settled_log)"
rm -rf "$(dirname "$installed")"

finish "quellan-update.exe under Wine: a Unicode site address, http, https, signed"
