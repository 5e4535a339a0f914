#!/usr/bin/env bash
# quellan-linksim itself, through nginx: a large file crosses a delayed,
# rate-limited path intact; with --reset-every 3, of seven requests on
# kept-alive connections the 3rd and the 6th (counted over all connections)
# are cut in the middle of their bodies and every other arrives whole; the
# totals it prints count what it relayed.
# Usage: relay_test.sh QUELLAN_LINKSIM
# Skips (status 77) only when nginx cannot start.
set -uo pipefail
linksim=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
nginx_pid=
cleanup() {
  linksim_stop
  nginx_stop "$nginx_pid"
  rm -rf "$work"
}
trap cleanup EXIT
tool=
source "$here/../tools/site_test_lib.sh"
source "$here/../tools/nginx_lib.sh"
source "$here/linksim_lib.sh"

chmod 755 "$work"
mkdir "$work/www"
seeded large 3000000 >"$work/www/large.bin"
seeded medium 200000 >"$work/www/medium.bin"
chmod 644 "$work/www"/*
cat >"$work/site.conf" <<'CONF'
server {
    listen @LISTEN@;
    root @SITE_ROOT@;
}
CONF
nginx_start "$work/nginx" "$work/site.conf" "$work/www" || { echo "SKIPPED: $nginx_error"; exit 77; }
nginx_pid=$nginx_pid

# 1. Through a delay and a rate limit the bytes arrive as sent.
linksim_start "$linksim" "$work/linksim.out" "$nginx_url" --rtt-ms 40 --rate-mbit 100 ||
  { fail "quellan-linksim did not start"; finish "linksim relay"; }
curl -sS --fail -o "$work/large.got" "$linksim_url/large.bin" 2>"$work/err" || fail "curl through the link: $(cat "$work/err")"
cmp -s "$work/www/large.bin" "$work/large.got" || fail "the file that crossed the link differs from the one served"
linksim_stop
[[ $(linksim_total "bytes to clients" "$work/linksim.out") -ge 3000000 ]] ||
  fail "totals: fewer bytes to clients than the file has: $(tail -n 1 "$work/linksim.out")"
[[ $(linksim_total connections "$work/linksim.out") == 1 ]] || fail "totals: not one connection: $(tail -n 1 "$work/linksim.out")"

# 2. Resets of every 3rd request, mid-body.
linksim_start "$linksim" "$work/linksim.out" "$nginx_url" --rtt-ms 10 --reset-every 3 ||
  { fail "quellan-linksim did not start"; finish "linksim relay"; }
urls=()
for i in 1 2 3 4 5 6 7; do urls+=(-o "$work/medium-$i.got" "$linksim_url/medium.bin"); done
curl -s -w '%{size_download}\n' "${urls[@]}" >"$work/sizes"
linksim_stop
expected_sizes=$'200000\n200000\ncut\n200000\n200000\ncut\n200000'
got_sizes=$(awk '{ print ($1 == 200000 ? $1 : ($1 < 200000 ? "cut" : "more:" $1)) }' "$work/sizes")
[[ $got_sizes == "$expected_sizes" ]] ||
  fail "sizes received [$(tr '\n' ' ' <"$work/sizes")], expected the 3rd and 6th cut short, the others 200000"
for i in 1 2 4 5 7; do
  cmp -s "$work/www/medium.bin" "$work/medium-$i.got" || fail "request $i: the body differs from the file"
done
for total in "requests 7" "resets 2" "connections 3"; do
  [[ $(linksim_total "${total% *}" "$work/linksim.out") == "${total#* }" ]] ||
    fail "totals: expected ${total}: $(tail -n 1 "$work/linksim.out")"
done

finish "linksim relay"
