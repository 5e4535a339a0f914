#!/usr/bin/env bash
# quellan-site's release history from outside: publish keeps each replaced
# manifest in download/{platform}/releases/ (never twice for the same
# release), publish --json reports what it did as one line of JSON, and
# gc --keep N keeps what the last N releases of each platform need (their
# chunks and signatures) so that a launcher midway through the previous
# release can still finish it.
# Usage: quellan_site_releases.sh PATH_TO_QUELLAN_SITE
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/site_test_lib.sh"

game=$work/game
launcher=$work/quellan-launcher
make_game "$game"
seeded launcher 300000 >"$launcher"
# A site folder whose name JSON has to escape: a quote, a backslash, a tab
# and a letter outside ASCII.
site=$work/$'site "q" \\ \t\xc3\xa9'
mkdir -p "$site"
manifest=$site/download/linux-x86_64/manifest.json
releases=$site/download/linux-x86_64/releases
public=$("$tool" keygen --out "$work/key.pem") || fail "keygen"

# publish_release N VERSION: publishes the game as it is with --json, signed,
# and saves the manifest as $work/rN.json and the JSON line as $work/rN.out.
publish_release() {
  local before
  before=$(stored_chunks "$site" 2>/dev/null)
  run "$tool" publish --game "$game" --launcher "$launcher" --executable bin/game \
    --version "$2" --out "$site" --signing-key "$work/key.pem" --expires-in 30 --json
  [[ $status == 0 && ! -s $work/err ]] || fail "publish of release $1: $status: $(cat "$work/err")"
  cp "$manifest" "$work/r$1.json"
  cp "$work/out" "$work/r$1.out"
  comm -13 <(echo "$before") <(stored_chunks "$site") | grep . >"$work/r$1.new"
}

# --- publish --json: one line, every value what the test finds on disk -----
version=$'1 "first" \\ caf\xc3\xa9'
publish_release 1 "$version"
[[ $(wc -l <"$work/r1.out") == 1 ]] || fail "publish --json prints one line: $(cat "$work/r1.out")"
jq -e . "$work/r1.out" >/dev/null || fail "publish --json is not JSON: $(cat "$work/r1.out")"
json() { jq -r "$1" "$work/r$2.out"; }
sum_sizes() { local total=0 size; while read -r size; do total=$((total + size)); done; echo "$total"; }
[[ $(json .version 1) == "$version" ]] || fail "json version: $(json .version 1)"
[[ $(json .platform 1) == linux-x86_64 ]] || fail "json platform: $(json .platform 1)"
[[ $(json .manifest 1) == "$manifest" ]] || fail "json manifest: $(json .manifest 1)"
[[ $(json .manifest_hash 1) == "$("$tool" hash "$manifest")" ]] || fail "json manifest_hash"
[[ $(json .signature 1) == "$(signature_of "$manifest")" && -f $(signature_of "$manifest") ]] ||
  fail "json signature: $(json .signature 1)"
[[ $(json .kept_release 1) == null ]] || fail "a first release replaces nothing: $(json .kept_release 1)"
[[ $(json .release 1) == 1 ]] || fail "json release of the first release: $(json .release 1)"
[[ $(json .files 1) == "$(find "$game" -type f | wc -l)" ]] || fail "json files: $(json .files 1)"
[[ $(json .bytes 1) == "$( (find "$game" -type f -printf '%s\n'; stat -c %s "$launcher") | sum_sizes)" ]] ||
  fail "json bytes: $(json .bytes 1)"
[[ $(json .chunks 1) == "$(jq '[(.launcher, .game[]) | .chunks[]] | length' "$manifest")" ]] ||
  fail "json chunks: $(json .chunks 1)"
[[ $(json .distinct_chunks 1) == "$(chunk_ids "$manifest" | wc -l)" ]] || fail "json distinct_chunks"
[[ $(json .new_chunks 1) == "$(wc -l <"$work/r1.new")" ]] || fail "json new_chunks: $(json .new_chunks 1)"
[[ $(json .compressed_bytes 1) == "$(cd "$site/download/chunks" && stat -c %s $(cat "$work/r1.new") | sum_sizes)" ]] ||
  fail "json compressed_bytes: $(json .compressed_bytes 1)"
[[ $(json .new_bytes 1) == "$(jq -r '[(.launcher, .game[]) | .chunks[]] | unique_by(.hash) | .[].size' "$manifest" | sum_sizes)" ]] ||
  fail "json new_bytes: $(json .new_bytes 1)"
[[ $(ls -A "$releases") == current-release && $(cat "$releases/current-release") == 1 ]] ||
  fail "a first release keeps no copy, only its number: $(ls -A "$releases")"

# --- each replaced manifest is kept, in order, byte for byte ---------------
seeded level-r2 200000 >"$game/data/maps/level1.map"
publish_release 2 2
seeded level-r3 200000 >"$game/data/maps/level1.map"
publish_release 3 3
copy_of() { echo "$releases/$(printf '%08d' "$1")-$("$tool" hash "$work/r$1.json").json"; }
[[ $(ls -A "$releases") == "$(basename "$(copy_of 1)")
$(basename "$(copy_of 2)")
current-release" && $(cat "$releases/current-release") == 3 ]] ||
  fail "releases/ holds releases 1 and 2 and the current number: $(ls -A "$releases")"
for n in 1 2; do
  cmp -s "$(copy_of "$n")" "$work/r$n.json" || fail "the copy of release $n is its manifest byte for byte"
done
[[ $(json .kept_release 3) == "$(copy_of 2)" ]] || fail "json kept_release: $(json .kept_release 3)"
[[ $(json .new_chunks 3) == 1 && $(json .new_chunks 3) == "$(wc -l <"$work/r3.new")" ]] ||
  fail "release 3 writes the one changed chunk: $(json .new_chunks 3)"

# The same release again keeps no copy of itself, signed or not.
before=$(ls -A "$releases")
publish_release 3 3
[[ $(ls -A "$releases") == "$before" ]] || fail "an identical republish added a copy: $(ls -A "$releases")"
[[ $(json .kept_release 3) == null && $(json .new_chunks 3) == 0 ]] ||
  fail "an identical republish keeps and writes nothing: $(cat "$work/r3.out")"
cmp -s "$manifest" "$work/r3.json" || fail "an identical republish changed the manifest"
[[ $(json .release 2) == 2 && $(json .release 3) == 3 && $(sed -n 's/^release: //p' "$(signature_of "$manifest")") == 3 ]] ||
  fail "releases are numbered in order and the same bytes keep theirs: $(json .release 2), $(json .release 3)"

# --- gc --keep ----------------------------------------------------------------
listing() { (cd "$1" && find . | LC_ALL=C sort); }
r1_only=$(comm -23 <(chunk_ids "$work/r1.json") <(cat <(chunk_ids "$work/r2.json") <(chunk_ids "$work/r3.json") | sort -u))
[[ -n $r1_only ]] || fail "release 1 should have chunks of its own"
r2_needed=$(chunk_ids "$work/r2.json")
cp -a "$site" "$work/keep1"
cp -a "$site" "$work/legacy"

before=$(listing "$site")
expect "gc --dry-run" 0 "" -- "$tool" gc "$site" --dry-run
[[ $(listing "$site") == "$before" ]] || fail "a dry run removed something"
would=$(sed -n 's/^would remove //p' "$work/out" | grep -v ' unused chunk' | LC_ALL=C sort)
want=$( (for id in $r1_only; do echo "$site/download/chunks/$id"; done
  copy_of 1
  echo "$(dirname "$manifest")/signatures/$("$tool" hash "$work/r1.json").sig") | LC_ALL=C sort)
[[ $would == "$want" ]] || fail "gc --dry-run lists [$would], expected [$want]"

expect "gc" 0 "" -- "$tool" gc "$site"
kept_count=$(cat <(chunk_ids "$work/r2.json") <(chunk_ids "$work/r3.json") | sort -u | wc -l)
grep -qE "^removed $(wc -l <<<"$r1_only") unused chunks? \([0-9.]+ KiB\), 1 old release, 1 old signature and 0 temporary files; $kept_count chunks named by the last 2 releases of each platform$" "$work/out" ||
  fail "gc summary: $(tail -1 "$work/out")"
for id in $r1_only; do [[ ! -e $site/download/chunks/$id ]] || fail "gc kept release 1's chunk $id"; done
for id in $r2_needed; do [[ -f $site/download/chunks/$id ]] || fail "gc removed release 2's chunk $id"; done
[[ ! -e $(copy_of 1) && -f $(copy_of 2) ]] || fail "gc keeps release 2's copy only: $(ls -A "$releases")"
[[ -f $(dirname "$manifest")/signatures/$("$tool" hash "$work/r2.json").sig ]] || fail "gc removed release 2's signature"
expect "verify after gc" 0 "" -- "$tool" verify "$site"

# A launcher that read release 2's manifest before release 3 went live still
# finds every chunk of it: the site as it looked then, with today's store.
cp -a "$site" "$work/mid-download"
cp "$work/r2.json" "$work/mid-download/download/linux-x86_64/manifest.json"
expect "release 2 can still be installed after gc" 0 "" -- "$tool" verify "$work/mid-download" \
  --trusted-key "$public"
expect "verify of the current release after gc" 0 "" -- "$tool" verify "$site" --trusted-key "$public"

# --keep 1 is the gc of a site without history: the current release only.
site=$work/keep1
expect "gc --keep 1" 0 "" -- "$tool" gc "$site" --keep 1
[[ $(stored_chunks "$site") == "$(chunk_ids "$work/r3.json")" ]] ||
  fail "gc --keep 1 keeps exactly the current release's chunks"
[[ $(ls -A "$site/download/linux-x86_64/releases") == current-release ]] ||
  fail "gc --keep 1 keeps no release copy, only the number: $(ls -A "$site/download/linux-x86_64/releases")"
[[ $(ls -A "$site/download/linux-x86_64/signatures") == "$("$tool" hash "$work/r3.json").sig" ]] ||
  fail "gc --keep 1 keeps the current signature only: $(ls -A "$site/download/linux-x86_64/signatures")"
# Numbers never repeat, not even once gc has removed every copy.
manifest=$site/download/linux-x86_64/manifest.json
seeded level-r4 200000 >"$game/data/maps/level1.map"
publish_release 4 4
[[ $(json .release 4) == 4 && $(basename "$(json .kept_release 4)") == 00000003-$("$tool" hash "$work/r3.json").json ]] ||
  fail "the release after gc --keep 1 is number 4, release 3 kept as number 3: $(cat "$work/r4.out")"
[[ $(sed -n 's/^release: //p' "$(signature_of "$manifest")") == 4 ]] || fail "release 4's signature names its number"
# A site whose number was never recorded numbers its current manifest one
# past its newest copy, as copies were numbered before.
rm "$site/download/linux-x86_64/releases/current-release"
seeded level-r5 200000 >"$game/data/maps/level1.map"
publish_release 5 5
[[ $(json .release 5) == 5 ]] || fail "a site without its number recorded: release $(json .release 5)"
manifest=$work/$'site "q" \\ \t\xc3\xa9'/download/linux-x86_64/manifest.json
# A larger --keep than there are releases keeps all of them.
site=$work/keep-all
cp -a "$work/legacy" "$site"
before=$(listing "$site")
expect "gc --keep 5" 0 "" -- "$tool" gc "$site" --keep=5
[[ $(listing "$site") == "$before" ]] || fail "gc --keep 5 of three releases removed something"

# A site published before release copies were kept has one release.
site=$work/legacy
rm -r "$site/download/linux-x86_64/releases"
expect "gc of a site without releases/" 0 "" -- "$tool" gc "$site"
[[ $(stored_chunks "$site") == "$(chunk_ids "$work/r3.json")" ]] ||
  fail "gc of a site without releases/ keeps the current release's chunks only"
expect "verify of a site without releases/ after gc" 0 "" -- "$tool" verify "$site" --trusted-key "$public"

# A kept copy that cannot be read stops gc; one older than those kept does not.
site=$work/broken-copy
cp -a "$work/keep-all" "$site"
copy2=$site/download/linux-x86_64/releases/$(basename "$(copy_of 2)")
printf '{"version":' >"$copy2"
before=$(listing "$site")
expect "gc with a broken kept copy" 1 \
  "quellan-site: $copy2 does not parse: EOF while parsing a value at line 1 column 11; gc removes nothing while a manifest cannot be read" \
  -- "$tool" gc "$site"
[[ $(listing "$site") == "$before" ]] || fail "gc removed something despite a broken kept copy"
expect "gc --keep 1 past a broken old copy" 0 "" -- "$tool" gc "$site" --keep 1
[[ ! -e $copy2 ]] || fail "gc --keep 1 keeps a broken old copy"

# --- bad --keep values ------------------------------------------------------
usage="usage: quellan-site gc SITE [--keep N] [--dry-run] [--json]"
for bad in 0 -1 +1 1.5 abc "" " 2" 1000001 99999999999999999999; do
  expect "gc --keep [$bad]" 2 "quellan-site: --keep must be a whole number from 1 to 1,000,000
$usage" -- "$tool" gc "$work/keep1" --keep "$bad"
done
expect "gc --keep without a value" 2 "quellan-site: option --keep needs a value
$usage" -- "$tool" gc "$work/keep1" --keep
expect "gc --keep twice" 2 "quellan-site: option --keep is given twice
$usage" -- "$tool" gc "$work/keep1" --keep 1 --keep 2

finish "quellan-site releases"
