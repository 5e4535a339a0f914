#!/usr/bin/env bash
# A studio's release loop, end to end through Debian's nginx serving the site
# with docs/nginx-site.conf: publish a release, install it with
# quellan-update, publish a change, update, and check from nginx's access
# log that the update fetched exactly the chunks the new release added, each
# once; an update with nothing to do fetches only the manifest; gc then
# leaves a site that verifies and holds just the two releases' chunks, and
# gc --keep 1 just the new release's.
# Skips (status 77) only when nginx cannot start.
# Usage: update_through_nginx.sh QUELLAN_SITE QUELLAN_UPDATE NGINX_SITE_CONF
set -uo pipefail
tool=$1
update=$2
template=$3
work=$(mktemp -d)
nginx_pid=
cleanup() {
  nginx_stop "$nginx_pid"
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/site_test_lib.sh"
source "$(dirname "$0")/nginx_lib.sh"

chmod 755 "$work"  # nginx's workers read the site as another user
game=$work/game
site=$work/site
manifest=$site/download/linux-x86_64/manifest.json
make_game "$game"
seeded launcher 5000 >"$work/launcher"
publish() {  # VERSION
  "$tool" publish --game "$game" --launcher "$work/launcher" --executable bin/game \
    --version "$1" --out "$site" >/dev/null 2>"$work/err" || fail "publish $1: $(cat "$work/err")"
}
publish 1

nginx_start "$work/nginx" "$template" "$site" || { echo "SKIPPED: $nginx_error"; exit 77; }
log=$work/nginx/access.log
# Where quellan-update installs the site, asked without the "/" that
# update_game adds to the URL: that "/" must not move the install.
installed=$(XDG_DATA_HOME=$work/data "$update" --site "$nginx_url" --print-game-dir 2>"$work/err") ||
  { fail "quellan-update --print-game-dir: $(cat "$work/err")"; exit 1; }
[[ $installed == "$work/data/"* ]] || fail "the game directory $installed is not below XDG_DATA_HOME"

# game_chunk_ids MANIFEST: the distinct chunk ids of the game's files (the
# launcher's own entry is never fetched by quellan-update).
game_chunk_ids() {
  jq -r '.game[].chunks[].hash' "$1" | sort -u
}

# update_game NAME: one quellan-update run against the nginx site; it must
# succeed, print the installed program's path, and leave an install equal to
# the published game. The access log then holds this run's requests only.
update_game() {
  : >"$log"
  XDG_DATA_HOME=$work/data "$update" --site "$nginx_url/" >"$work/out" 2>"$work/err"
  local status=$?
  [[ $status == 0 ]] || fail "$1: quellan-update exit status $status: $(cat "$work/err")"
  [[ $(cat "$work/out") == "$installed/bin/game" ]] ||
    fail "$1: printed [$(cat "$work/out")], expected [$installed/bin/game]"
  diff -r "$game" "$installed" >"$work/diff" 2>&1 || fail "$1: the install differs from the game: $(cat "$work/diff")"
  [[ -x $installed/bin/game ]] || fail "$1: bin/game is not executable"
  # nginx logs a request just after its response is sent: let the log settle.
  local lines=-1
  while [[ $(wc -l <"$log") != "$lines" ]]; do
    lines=$(wc -l <"$log")
    sleep 0.1
  done
  grep -q '^/download/linux-x86_64/manifest.json 200 ' "$log" || fail "$1: no manifest request in the log"
}

# fetched_chunks: the chunk ids this run requested, one line per request, sorted.
fetched_chunks() {
  sed -n 's|^/download/chunks/\([0-9a-f]\{64\}\) 200 .*|\1|p' "$log" | sort
}
failed_requests() {
  awk '$2 >= 400' "$log"
}

# 1. A fresh install fetches every chunk of the game once.
update_game "fresh install"
[[ $(fetched_chunks) == "$(game_chunk_ids "$manifest")" ]] ||
  fail "fresh install fetched [$(fetched_chunks | tr '\n' ' ')], expected every game chunk once"
[[ -z $(failed_requests) ]] || fail "fresh install: failed requests: $(failed_requests)"
cp "$manifest" "$work/old-manifest.json"

# 2. A change: bytes inserted in the middle of a large file, bytes appended
# to another, a file added and one removed.
{
  head -c 1700000 "$game/data/big.pak"
  seeded inserted 20000
  tail -c +1700001 "$game/data/big.pak"
} >"$work/big.pak" && mv "$work/big.pak" "$game/data/big.pak"
seeded appended 30000 >>"$game/data/maps/level1.map"
seeded added 600000 >"$game/data/added.pak"
rm "$game/docs/empty.txt"
publish 2
comm -13 <(game_chunk_ids "$work/old-manifest.json") <(game_chunk_ids "$manifest") >"$work/added-chunks"
[[ -s $work/added-chunks ]] || fail "the change added no chunk to the site"

update_game "update after the change"
[[ $(fetched_chunks) == "$(cat "$work/added-chunks")" ]] ||
  fail "the update fetched $(fetched_chunks | wc -l) chunk(s) [$(fetched_chunks | tr '\n' ' ')], expected the $(wc -l <"$work/added-chunks") the new release added [$(tr '\n' ' ' <"$work/added-chunks")]"
[[ -z $(failed_requests) ]] || fail "update: failed requests: $(failed_requests)"
[[ ! -e $installed/docs/empty.txt ]] || fail "the file the release removed is still installed"

# 3. Nothing to do: only the manifest is fetched.
update_game "up to date"
[[ -z $(fetched_chunks) ]] || fail "an up-to-date install fetched chunks: $(fetched_chunks | tr '\n' ' ')"

# 4. gc keeps exactly the chunks of the last two releases (a launcher that
# read release 1's manifest can finish it), gc --keep 1 those of the current
# one, and the site verifies after each.
run "$tool" gc "$site"
[[ $status == 0 ]] || fail "gc exit status $status: $(cat "$work/err")"
[[ $(stored_chunks "$site") == "$(cat <(chunk_ids "$work/old-manifest.json") <(chunk_ids "$manifest") | sort -u)" ]] ||
  fail "after gc the store does not hold exactly the chunks of releases 1 and 2"
run "$tool" verify "$site"
[[ $status == 0 ]] || fail "verify after gc exit status $status: $(cat "$work/out") $(cat "$work/err")"
# install_release_1 DATA_DIR: a fresh install by a player whose launcher
# read release 1's manifest just before release 2 went live; sets $status.
install_release_1() {
  cp "$manifest" "$work/new-manifest.json"
  cp "$work/old-manifest.json" "$manifest"
  XDG_DATA_HOME=$1 "$update" --site "$nginx_url/" >"$work/out" 2>"$work/err"
  status=$?
  cp "$work/new-manifest.json" "$manifest"
}
install_release_1 "$work/data-release-1"
[[ $status == 0 ]] || fail "installing release 1 after gc: exit status $status: $(cat "$work/err")"
[[ -e $work/data-release-1/${installed#"$work/data/"}/docs/empty.txt ]] ||
  fail "the install after gc is not release 1 (docs/empty.txt is missing)"
run "$tool" gc "$site" --keep 1
[[ $status == 0 ]] || fail "gc --keep 1 exit status $status: $(cat "$work/err")"
[[ $(stored_chunks "$site") == "$(chunk_ids "$manifest")" ]] ||
  fail "after gc --keep 1 the store does not hold exactly the current release's chunks"
run "$tool" verify "$site"
[[ $status == 0 ]] || fail "verify after gc --keep 1 exit status $status: $(cat "$work/out") $(cat "$work/err")"
install_release_1 "$work/data-release-1-again"
[[ $status == 1 ]] || fail "installing release 1 after gc --keep 1: exit status $status, expected 1"

finish "publish, install, change, update and gc through nginx"
