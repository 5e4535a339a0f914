#!/usr/bin/env bash
# quellan-site promote from outside, with quellan-update installing from the
# served site: a rollback (promoting an earlier release) installs under a new,
# higher release number while a replay of the earlier release's own
# signature is refused; promote refuses a release whose chunks gc removed,
# writing nothing; and the release workflow of the README (publish
# --unsigned on CI, verify, sign on the release machine, serve, install)
# runs end to end.
# Usage: quellan_site_promote.sh PATH_TO_QUELLAN_SITE PATH_TO_QUELLAN_UPDATE
set -uo pipefail
tool=$1
update=$2
work=$(mktemp -d)
server=
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/site_test_lib.sh"
umask 022

# start_server SITE: serves it on a free port; sets $server and $url.
start_server() {
  rm -f "$work/url"
  "$tool" serve "$1" --port 0 >"$work/url" 2>"$work/serve-err" &
  server=$!
  url=
  for _ in $(seq 1 100); do
    url=$(head -n 1 "$work/url" 2>/dev/null)
    [[ -n $url ]] && return 0
    sleep 0.05
  done
  fail "serve printed no URL: $(cat "$work/serve-err")"
}

stop_server() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  server=
}

# install KEY: quellan-update from $url trusting KEY, into $work/data; the
# game's folder in $installed.
install() {
  installed=$(XDG_DATA_HOME=$work/data "$update" --site "$url" --print-game-dir)
  XDG_DATA_HOME=$work/data run "$update" --site "$url" --trusted-key "$1"
}

# record: the release number quellan-update recorded for the site.
record() {
  cat "$(find "$work/data" -name 'installed-release-linux-x86_64')"
}

# same_tree A B: the two folders hold the same files with the same bytes.
same_tree() {
  diff -r "$1" "$2" >/dev/null
}

seeded launcher 5000 >"$work/launcher"
make_release() {  # make_release DIR SEED: a small game whose data depend on SEED
  mkdir -p "$1/bin"
  printf '#!/bin/sh\necho %s\n' "$2" >"$1/bin/game"
  chmod +x "$1/bin/game"
  seeded "$2" 700000 >"$1/data.pak"
}
make_release "$work/game1" one
make_release "$work/game2" two
site=$work/site
manifest=$site/download/linux-x86_64/manifest.json
public=$("$tool" keygen --out "$work/key.pem") || fail "keygen"
for n in 1 2; do
  "$tool" publish --game "$work/game$n" --launcher "$work/launcher" --executable bin/game \
    --version "r$n" --out "$site" --signing-key "$work/key.pem" --expires-in 30 >/dev/null ||
    fail "publish of r$n"
done
r1_copy=$(ls "$site"/download/linux-x86_64/releases/00000001-*.json)

# --- a rollback installs under a new number ---------------------------------
start_server "$site"
install "$public"
[[ $status == 0 ]] || fail "install of r2: $status: $(cat "$work/err")"
same_tree "$installed" "$work/game2" || fail "r2 installed"
[[ $(record) == 2 ]] || fail "record after r2: $(record)"

run "$tool" promote "$site" --release 1 --signing-key "$work/key.pem" --expires-in 30 --json
[[ $status == 0 && ! -s $work/err ]] || fail "promote: $status: $(cat "$work/err")"
jq -e . "$work/out" >/dev/null || fail "promote --json is not JSON: $(cat "$work/out")"
[[ $(jq -r .release "$work/out") == 3 && $(jq -r .promoted_from "$work/out") == 1 ]] ||
  fail "promote --json: $(cat "$work/out")"
[[ $(jq -r .version "$manifest") == "r1 (release 3, promoted from release 1)" ]] ||
  fail "the promoted label: $(jq -r .version "$manifest")"
[[ $(jq -c 'del(.version)' "$manifest") == "$(jq -c 'del(.version)' "$r1_copy")" ]] ||
  fail "the promoted manifest is r1's but for its label"
[[ $(jq -r .manifest_hash "$work/out") == $("$tool" hash "$manifest") ]] || fail "promote --json names the hash"
[[ $(sed -n 's/^release: //p' "$(signature_of "$manifest")") == 3 ]] || fail "the new signature names release 3"
r1_signature=$site/download/linux-x86_64/signatures/$("$tool" hash "$r1_copy").sig
[[ $(sed -n 's/^release: //p' "$r1_signature") == 1 ]] || fail "r1's own signature is untouched"
ls "$site"/download/linux-x86_64/releases/00000002-*.json >/dev/null 2>&1 || fail "r2 kept as a copy"
[[ $(cat "$site/download/linux-x86_64/releases/current-release") == 3 ]] || fail "release 3 recorded"
expect "verify after promote" 0 "" -- "$tool" verify "$site" --trusted-key "$public"

install "$public"
[[ $status == 0 ]] || fail "install of the promoted r1: $status: $(cat "$work/err")"
same_tree "$installed" "$work/game1" || fail "the promoted release installs r1's files"
[[ $(record) == 3 ]] || fail "record after the promotion: $(record)"

# A mirror that replays r1 with its own signature (release 1) is refused.
cp "$manifest" "$work/promoted.json"
cp "$r1_copy" "$manifest"
install "$public"
[[ $status == 1 ]] || fail "a replay of r1 is refused: $status"
grep -qF "the site offers release 1, older than release 3 installed here before" "$work/err" ||
  fail "the replay's refusal: $(cat "$work/err")"
same_tree "$installed" "$work/game1" || fail "the refused replay leaves the game as it was"
cp "$work/promoted.json" "$manifest"
stop_server

# --- promote's refusals, each writing nothing -------------------------------
snapshot() { find "$site" -path '*/.quellan-site.lock' -prune -o -type f -printf '%P %s\n' | sort | md5sum; }
expect_untouched() {  # NAME STATUS ERR -- COMMAND...
  local before
  before=$(snapshot)
  expect "$@"
  [[ $(snapshot) == "$before" ]] || fail "$1: the site changed"
}
gone=$work/site-gc
cp -r "$site" "$gone"
"$tool" gc "$gone" --keep 1 >/dev/null || fail "gc --keep 1"
site_before=$site
site=$gone
expect_untouched "promote of a release gc emptied" 1 \
  "quellan-site: release 2 of linux-x86_64 is not kept in $gone; kept: 3" \
  -- "$tool" promote "$gone" --release 2 --signing-key "$work/key.pem" --expires-in 30
site=$site_before
# A copy that is still there but whose chunks gc removed.
mkdir -p "$gone/download/linux-x86_64/releases"
cp "$site/download/linux-x86_64/releases/00000002-"*.json "$gone/download/linux-x86_64/releases/"
r2_chunks=$(chunk_ids "$site/download/linux-x86_64/releases/00000002-"*.json)
missing=$(comm -23 <(echo "$r2_chunks") <(stored_chunks "$gone"))
first_missing=$(jq -r '(.launcher, .game[]) | .chunks[].hash' "$site/download/linux-x86_64/releases/00000002-"*.json |
  grep -Fxf <(echo "$missing") | head -n 1)
site=$gone
expect_untouched "promote of a release whose chunks gc removed" 1 \
  "quellan-site: cannot promote release 2 of linux-x86_64: $(echo "$missing" | wc -l) of the $(echo "$r2_chunks" | wc -l) chunks it names are no longer in $gone (gc removed them), the first $first_missing" \
  -- "$tool" promote "$gone" --release 2 --signing-key "$work/key.pem" --expires-in 30
site=$site_before

# Usage problems, as rows: arguments, then the error line.
while IFS='|' read -r name err args; do
  read -ra argv <<<"$args"
  expect_untouched "$name" 2 "quellan-site: $err
usage: quellan-site promote SITE --release N [--platform ID] (--signing-key KEYFILE (--expires-in DAYS | --no-expiry) | --unsigned) [--json]" \
    -- "$tool" promote "$site" "${argv[@]}"
done <<EOF2
no key nor --unsigned|promote needs --signing-key KEYFILE, or --unsigned for an unsigned release|--release 1
key and --unsigned|--signing-key and --unsigned exclude each other|--release 1 --unsigned --signing-key $work/key.pem --expires-in 3
no expiry choice|promote --signing-key needs --expires-in DAYS, or --no-expiry for a signature that never expires|--release 1 --signing-key $work/key.pem
no release|missing option --release|--unsigned
release 0|--release must be a release number, 1 or more|--release 0 --unsigned
EOF2
expect_untouched "promote of a release never made" 1 \
  "quellan-site: release 7 of linux-x86_64 is not kept in $site; kept: 1, 2, 3" \
  -- "$tool" promote "$site" --release 7 --unsigned

# --- the README's release workflow: unsigned on CI, signed elsewhere --------
ci=$work/ci-site
"$tool" publish --game "$work/game2" --launcher "$work/launcher" --executable bin/game \
  --version ci --out "$ci" --unsigned >/dev/null || fail "CI publish --unsigned"
expect "CI verify" 0 "" -- "$tool" verify "$ci"
grep -q "^verified $ci: linux-x86_64 (unsigned); " "$work/out" || fail "CI verify: $(cat "$work/out")"
expect "sign on the release machine" 0 "" -- "$tool" sign --out "$ci" --signing-key "$work/key.pem" \
  --trust-unsigned --expires-in 30
expect "verify of the signed site" 0 "" -- "$tool" verify "$ci" --trusted-key "$public"
rm -rf "$work/data"
start_server "$ci"
install "$public"
[[ $status == 0 ]] || fail "install from the signed CI site: $status: $(cat "$work/err")"
same_tree "$installed" "$work/game2" || fail "the CI release installs"
[[ $(record) == 1 ]] || fail "record of the CI release: $(record)"
stop_server

finish quellan_site_promote
