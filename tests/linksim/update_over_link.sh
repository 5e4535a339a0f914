#!/usr/bin/env bash
# A fresh install with quellan-update from nginx through quellan-linksim
# (20 ms round trip, 200 Mbit/s), resetting the response to every
# RESET_EVERY-th request halfway through its body (0: none). The game has a
# few hundred small files (a request each) and a larger one.
# The run must succeed and install the game, with the bytes on the wire
# (what the link delivered, response heads included) and the bytes
# quellan-update reports downloading both at most 5% over what the install
# needs: a reset may cost the part of a chunk it cut, not the run.
# Usage: update_over_link.sh QUELLAN_SITE QUELLAN_UPDATE QUELLAN_LINKSIM RESET_EVERY
# Skips (status 77) only when nginx cannot start.
set -uo pipefail
tool=$1
update=$2
linksim=$3
reset_every=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
nginx_pid=
cleanup() {
  linksim_stop
  nginx_stop "$nginx_pid"
  rm -rf "$work"
}
trap cleanup EXIT
source "$here/../tools/site_test_lib.sh"
source "$here/../tools/nginx_lib.sh"
source "$here/linksim_lib.sh"

chmod 755 "$work"  # nginx's workers read the site as another user
game=$work/game
mkdir -p "$game/bin" "$game/data/small"
printf '#!/bin/sh\necho "game started with: $*"\n' >"$game/bin/game"
chmod +x "$game/bin/game"
seeded large 2500000 >"$game/data/large.pak"
# 250 files of 24 KiB: one chunk, so one request, each.
seeded small $((250 * 24576)) | (cd "$game/data/small" && split -b 24576 -a 3 --additional-suffix=.dat - file-)
site=$work/site
manifest=$site/download/linux-x86_64/manifest.json
"$tool" publish --game "$game" --launcher "$update" --executable bin/game --version 1 --out "$site" \
  >/dev/null 2>"$work/err" || { fail "publish: $(cat "$work/err")"; finish "update over link"; }

nginx_start "$work/nginx" "$here/../../docs/nginx-site.conf" "$site" || { echo "SKIPPED: $nginx_error"; exit 77; }
nginx_pid=$nginx_pid
linksim_start "$linksim" "$work/linksim.out" "$nginx_url" --rtt-ms 20 --rate-mbit 200 --reset-every "$reset_every" ||
  { fail "quellan-linksim did not start"; finish "update over link"; }

installed=$(XDG_DATA_HOME=$work/data "$update" --site "$linksim_url" --print-game-dir 2>"$work/err") ||
  { fail "--print-game-dir: $(cat "$work/err")"; finish "update over link"; }
: >"$work/nginx/access.log"
XDG_DATA_HOME=$work/data "$update" --site "$linksim_url" >"$work/out" 2>"$work/err"
status=$?
linksim_stop
totals=$(tail -n 1 "$work/linksim.out")
[[ $status == 0 ]] || fail "quellan-update exit status $status ($totals): $(tail -n 3 "$work/err")"
diff -r "$game" "$installed" >"$work/diff" 2>&1 || fail "the install differs from the game: $(head -n 5 "$work/diff")"

# What the install needs: on the wire each distinct chunk's file and the
# manifest; uncompressed, the distinct chunks' sizes.
jq -r '.game[].chunks[].hash' "$manifest" | sort -u >"$work/ids"
needed_wire=$(($(sed "s|^|$site/download/chunks/|" "$work/ids" | xargs stat -c %s | awk '{ s += $1 } END { print s }') +
  $(stat -c %s "$manifest")))
needed_chunks=$(jq '[.game[].chunks[]] | unique_by(.hash) | map(.size) | add' "$manifest")
wire=$(linksim_total "bytes to clients" "$work/linksim.out")
downloaded=$(sed -n 's/^downloaded \([0-9]*\) bytes of chunks$/\1/p' "$work/err")
((wire * 100 <= needed_wire * 105)) ||
  fail "the link delivered $wire bytes, over 1.05 × the $needed_wire the install needs ($totals)"
[[ -n $downloaded ]] || fail "no \"downloaded N bytes of chunks\" line: $(tail -n 3 "$work/err")"
((${downloaded:-0} * 100 <= needed_chunks * 105)) ||
  fail "quellan-update downloaded $downloaded bytes of chunks, over 1.05 × the $needed_chunks needed"
resets=$(linksim_total resets "$work/linksim.out")
if ((reset_every > 0)); then
  ((resets > 0)) || fail "no response was reset: the storm did not happen ($totals)"
else
  ((resets == 0)) || fail "responses were reset without --reset-every ($totals)"
fi

finish "update over link, reset every $reset_every: $totals"
