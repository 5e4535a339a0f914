#!/usr/bin/env bash
# quellan-site diff from outside: between two site folders, two manifest
# files or one of each, it lists the files added, changed and removed, the
# launcher when it changed, and the new chunks a player on the old release
# downloads (their count, uncompressed bytes, and stored bytes when the new
# release is a site), each number checked against what the test finds in the
# manifests and the store itself. Then how bad input ends.
# Usage: quellan_site_diff.sh PATH_TO_QUELLAN_SITE
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/site_test_lib.sh"

game=$work/game
launcher=$work/quellan-launcher
make_game "$game"
seeded launcher 300000 >"$launcher"
old=$work/old
new=$work/new
manifest_of() { echo "$1/download/${2:-linux-x86_64}/manifest.json"; }
publish_to() {
  "$tool" publish --game "$game" --launcher "$launcher" --executable bin/game --version "$2" \
    --out "$1" ${3:+--platform "$3"} >/dev/null || fail "publish of $2 to $1"
}
publish_to "$old" 1
publish_to "$old" w1 windows-x86_64
cp -a "$old" "$new"

# Release 2: one file added, one changed, one removed (a copy, whose chunks
# the other file still names), and a new launcher.
seeded new-doc 50000 >"$game/docs/new.txt"
seeded level-2 210000 >"$game/data/maps/level1.map"
rm "$game/data/copies/big-copy.pak"
seeded launcher-2 300001 >"$launcher"
publish_to "$new" 2
old_manifest=$(manifest_of "$old")
new_manifest=$(manifest_of "$new")

# 1234567 -> 1,234,567
commas() { sed ':a; s/\B[0-9]\{3\}\>/,&/; ta' <<<"$1"; }
sum_sizes() { local total=0 size; while read -r size; do total=$((total + size)); done; echo "$total"; }
size_in() { jq -r --arg p "$2" '.game[] | select(.path == $p) | .size' "$1"; }

new_ids=$(comm -13 <(chunk_ids "$old_manifest") <(chunk_ids "$new_manifest"))
[[ -n $new_ids ]] || fail "release 2 should name chunks release 1 does not"
new_count=$(wc -l <<<"$new_ids")
uncompressed=$(for id in $new_ids; do
  jq -r --arg id "$id" '[(.launcher, .game[]) | .chunks[] | select(.hash == $id) | .size][0]' "$new_manifest"
done | sum_sizes)
compressed=$(cd "$new/download/chunks" && stat -c %s $new_ids | sum_sizes)
unchanged=$(jq -n --slurpfile a "$old_manifest" --slurpfile b "$new_manifest" \
  '[$b[0].game[] as $e | select($a[0].game | index([$e]))] | length')
changes="from release 1 to release 2
added docs/new.txt ($(commas 50000) bytes)
changed data/maps/level1.map ($(commas "$(size_in "$old_manifest" data/maps/level1.map)") -> $(commas 210000) bytes)
removed data/copies/big-copy.pak
launcher changed: quellan-launcher ($(commas 300000) -> $(commas 300001) bytes)
1 added, 1 changed, 1 removed, $unchanged unchanged"
plural=s
((new_count == 1)) && plural=
chunk_line="$new_count new chunk$plural to download: $(commas "$uncompressed") bytes( \([0-9.]+ [KM]iB\))? uncompressed"

# check_diff NAME OLD NEW LAST_LINE_PATTERN: the diff lists the changes above
# and ends with a line matching the pattern.
check_diff() {
  expect "$1" 0 "" -- "$tool" diff "$2" "$3"
  [[ $(head -n -1 "$work/out") == "$changes" ]] || fail "$1: lists [$(head -n -1 "$work/out")], expected [$changes]"
  [[ $(tail -1 "$work/out") =~ ^$4$ ]] || fail "$1: summary [$(tail -1 "$work/out")] does not match [$4]"
}
check_diff "diff of two sites" "$old" "$new" "$chunk_line, $(commas "$compressed") bytes( \([0-9.]+ [KM]iB\))? compressed"
check_diff "diff of a manifest and a site" "$old_manifest" "$new" "$chunk_line, $(commas "$compressed") bytes( \([0-9.]+ [KM]iB\))? compressed"
unknown=" \(compressed size unknown: the new release is a manifest file, not a site\)"
check_diff "diff of two manifests" "$old_manifest" "$new_manifest" "$chunk_line$unknown"
check_diff "diff of a site and a manifest" "$old" "$new_manifest" "$chunk_line$unknown"

# The other way round: what was added is removed, and the old launcher's
# chunks come back.
expect "diff backwards" 0 "" -- "$tool" diff "$new" "$old"
output_has "diff backwards" "removed docs/new.txt"
output_has "diff backwards" "added data/copies/big-copy.pak ($(commas "$(size_in "$old_manifest" data/copies/big-copy.pak)") bytes)"
back_ids=$(comm -13 <(chunk_ids "$new_manifest") <(chunk_ids "$old_manifest") | wc -l)
grep -qE "^$back_ids new chunks? to download: " "$work/out" || fail "diff backwards: $(tail -1 "$work/out")"

# The same release on both sides, and --platform picking another platform's
# manifest of both sites (which release 2 left alone).
same_release() {
  output_has "$1" "0 added, 0 changed, 0 removed, $(jq '.game | length' "$2") unchanged"
  output_has "$1" "0 new chunks to download: 0 bytes uncompressed, 0 bytes compressed"
}
expect "diff of a release with itself" 0 "" -- "$tool" diff "$old" "$old"
same_release "diff of a release with itself" "$old_manifest"
expect "diff --platform" 0 "" -- "$tool" diff "$old" "$new" --platform windows-x86_64
same_release "diff --platform" "$(manifest_of "$old" windows-x86_64)"

# Texts from a manifest are shown with their control characters written out.
jq -c '(.game[] | select(.path == "docs/new.txt") | .path) = "docs/a\nb\u001b[31m" | .version = "2\r"' \
  "$new_manifest" >"$work/controls.json"
expect "diff of paths with control characters" 0 "" -- "$tool" diff "$old_manifest" "$work/controls.json"
output_has "diff of paths with control characters" "from release 1 to release 2\\r"
output_has "diff of paths with control characters" "added docs/a\\nb\\u{1b}[31m ($(commas 50000) bytes)"

# --- bad input ----------------------------------------------------------------
usage="usage: quellan-site diff OLD NEW [--platform ID] [--json]"
printf '{"version":' >"$work/broken.json"
missing_chunk=$work/missing-chunk
cp -a "$new" "$missing_chunk"
first_new=$(head -1 <<<"$new_ids")
rm "$missing_chunk/download/chunks/$first_new"
while IFS='|' read -r name want err args; do
  read -ra argv <<<"$args"
  expect "$name" "$want" "$(printf '%b' "$err")" -- "$tool" diff "${argv[@]}"
done <<ROWS
one release|2|$usage|$old
three releases|2|$usage|$old $new $new
an unknown platform|2|quellan-site: unknown platform win\n$usage|$old $new --platform win
an unknown option|2|quellan-site: unknown option --keep\n$usage|$old $new --keep 1
a missing manifest file|1|quellan-site: cannot read $work/none.json: No such file or directory (os error 2)|$work/none.json $new
a manifest that does not parse|1|quellan-site: $work/broken.json does not parse: EOF while parsing a value at line 1 column 11|$old $work/broken.json
a site without the platform|1|quellan-site: cannot read $(manifest_of "$old" macos): No such file or directory (os error 2)|$old $new --platform macos
a new site missing a chunk|1|quellan-site: chunk $first_new of the new release is not in the site: No such file or directory|$old $missing_chunk
ROWS

finish "quellan-site diff"
