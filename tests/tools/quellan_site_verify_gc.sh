#!/usr/bin/env bash
# quellan-site verify and gc from outside: verify finds each kind of broken
# site and reports every problem; gc --keep 1 removes exactly the chunks no
# current manifest names, the signatures of manifests no longer current, the
# release copies of earlier releases (and temporary files),
# removes nothing on a dry run, and refuses to work while a manifest cannot
# be read.
# Usage: quellan_site_verify_gc.sh PATH_TO_QUELLAN_SITE
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/site_test_lib.sh"

game=$work/game
launcher=$work/quellan-launcher
make_game "$game"
seeded launcher 300000 >"$launcher"
good=$work/good
"$tool" publish --game "$game" --launcher "$launcher" --executable bin/game --version 1 \
  --out "$good" >/dev/null || fail "publish"
manifest_of() { echo "$1/download/linux-x86_64/manifest.json"; }

# The chunk of a file: its first one, and that chunk's listed size.
first_chunk_of() { jq -r --arg p "$2" '.game[] | select(.path == $p) | .chunks[0].hash' "$(manifest_of "$1")"; }
first_chunk() { first_chunk_of "$good" "$1"; }
chunk_size() { jq -r --arg id "$1" '[(.launcher, .game[]) | .chunks[] | select(.hash == $id) | .size][0]' "$(manifest_of "$good")"; }
map_chunk=$(first_chunk data/maps/level1.map)
map_size=$(chunk_size "$map_chunk")
game_chunk=$(first_chunk bin/game)
big_chunk=$(first_chunk data/big.pak)  # named by three files

# broken NAME: a fresh copy of the good site to break.
broken() {
  rm -rf "$work/$1"
  cp -a "$good" "$work/$1"
  echo "$work/$1"
}

# --- verify: each kind of problem ------------------------------------------
site=$(broken missing)
rm "$site/download/chunks/$big_chunk"
expect "a missing chunk" 1 "" -- "$tool" verify "$site"
[[ $(cat "$work/out") == "chunk $big_chunk is missing (named by linux-x86_64 game file data/big.pak)
1 problem found in $site" ]] || fail "a missing chunk is reported once: $(cat "$work/out")"

site=$(broken corrupted)
seeded other "$map_size" | zstd -q -c >"$site/download/chunks/$map_chunk"
other_id=$(seeded other "$map_size" | "$tool" hash /dev/stdin)
expect "a chunk with other content" 1 "" -- "$tool" verify "$site"
output_has "a chunk with other content" \
  "chunk $map_chunk decodes to content whose id is $other_id (named by linux-x86_64 game file data/maps/level1.map)"

site=$(broken garbage)
seeded garbage 5000 >"$site/download/chunks/$map_chunk"
expect "a chunk that is not zstd" 1 "" -- "$tool" verify "$site"
output_has "a chunk that is not zstd" \
  "chunk $map_chunk does not decode: Unknown frame descriptor (named by linux-x86_64 game file data/maps/level1.map)"

site=$(broken truncated)
head -c 1000 "$good/download/chunks/$map_chunk" >"$site/download/chunks/$map_chunk"
expect "a cut-off chunk" 1 "" -- "$tool" verify "$site"
output_has "a cut-off chunk" \
  "chunk $map_chunk does not decode: incomplete frame (named by linux-x86_64 game file data/maps/level1.map)"

site=$(broken short)
zstd -dc "$good/download/chunks/$map_chunk" | head -c $((map_size - 1)) | zstd -q -c >"$site/download/chunks/$map_chunk"
expect "a chunk one byte short" 1 "" -- "$tool" verify "$site"
output_has "a chunk one byte short" \
  "chunk $map_chunk decodes to $((map_size - 1)) bytes, not the $map_size listed (named by linux-x86_64 game file data/maps/level1.map)"

site=$(broken long)
{ zstd -dc "$good/download/chunks/$map_chunk"; printf x; } | zstd -q -c >"$site/download/chunks/$map_chunk"
expect "a chunk one byte long" 1 "" -- "$tool" verify "$site"
output_has "a chunk one byte long" \
  "chunk $map_chunk decodes to more than the $map_size bytes listed (named by linux-x86_64 game file data/maps/level1.map)"

# A payload is read whole only up to what a launcher reads of one response.
site=$(broken oversized)
seeded oversized $((10485760 + 1)) >"$site/download/chunks/$map_chunk"
expect "a chunk file larger than a launcher reads" 1 "" -- "$tool" verify "$site"
output_has "a chunk file larger than a launcher reads" \
  "chunk $map_chunk is stored in more than the 10485760 bytes a launcher reads (named by linux-x86_64 game file data/maps/level1.map)"

site=$(broken unparsable)
manifest=$(manifest_of "$site")
head -c 100 "$(manifest_of "$good")" >"$manifest"
expect "a manifest that does not parse" 1 "" -- "$tool" verify "$site"
[[ $(cat "$work/out") == "$manifest does not parse: EOF while parsing a string at line 1 column 100
1 problem found in $site" ]] || fail "an unparsable manifest: $(cat "$work/out")"

site=$(broken wrong-hash)
manifest=$(manifest_of "$site")
wrong=$(printf '%064d' 0)
jq -c --arg h "$wrong" '(.game[] | select(.path == "data/maps/level1.map") | .hash) = $h' \
  "$(manifest_of "$good")" >"$manifest"
expect "a file hash that its chunks do not make" 1 "" -- "$tool" verify "$site"
output_has "a wrong file hash" \
  "linux-x86_64 game file data/maps/level1.map: its chunks make the hash $("$tool" hash "$game/data/maps/level1.map"), the manifest says $wrong"

site=$(broken bad-entries)
manifest=$(manifest_of "$site")
jq -c '.executable = "bin/none"
  | (.game[] | select(.path == "docs/empty.txt") | .path) = "../escape"
  | (.game[] | select(.path == "bin/game") | .size) += 1
  | (.game[] | select(.path == "data/maps/level1.map") | .chunks[0].hash) = "../../../etc/passwd"' \
  "$(manifest_of "$good")" >"$manifest"
expect "broken entries" 1 "" -- "$tool" verify "$site"
[[ $(cat "$work/out") == "linux-x86_64: manifest has no file bin/none
linux-x86_64: manifest path ../escape leaves the install directory
linux-x86_64 game file bin/game: its chunks add up to $(stat -c %s "$game/bin/game") bytes, its size is $(($(stat -c %s "$game/bin/game") + 1))
chunk id ../../../etc/passwd is not 64 lower-case hexadecimal characters (named by linux-x86_64 game file data/maps/level1.map)
4 problems found in $site" ]] || fail "broken entries: $(cat "$work/out")"

# Every problem is reported, each chunk once, in manifest order.
site=$(broken several)
rm "$site/download/chunks/$game_chunk" "$site/download/chunks/$big_chunk"
printf 'junk' >"$site/download/chunks/$map_chunk"
expect "several problems" 1 "" -- "$tool" verify "$site"
[[ $(cat "$work/out") == "chunk $game_chunk is missing (named by linux-x86_64 game file bin/game)
chunk $big_chunk is missing (named by linux-x86_64 game file data/big.pak)
chunk $map_chunk does not decode: Unknown frame descriptor (named by linux-x86_64 game file data/maps/level1.map)
3 problems found in $site" ]] || fail "several problems: $(cat "$work/out")"

# --platform limits the check; a manifest of another platform is checked too.
site=$(broken two-platforms)
"$tool" publish --game "$game" --launcher "$launcher" --executable bin/game --version 1 \
  --platform macos --out "$site" >/dev/null || fail "publish for macOS"
head -c 10 "$(manifest_of "$good")" >"$(manifest_of "$site")"
expect "verify of the good platform only" 0 "" -- "$tool" verify "$site" --platform macos
grep -q "^verified $site: macos (unsigned); 8 files, " "$work/out" || fail "verify of one platform: $(cat "$work/out")"
expect "verify of all platforms" 1 "" -- "$tool" verify "$site"
grep -q "^$site/download/linux-x86_64/manifest.json does not parse: " "$work/out" ||
  fail "verify reads every platform: $(cat "$work/out")"
expect "a platform without a manifest" 1 "" -- "$tool" verify "$good" --platform windows-x86_64
grep -q "^cannot read $good/download/windows-x86_64/manifest.json: No such file or directory (os error 2)$" "$work/out" ||
  fail "a missing manifest for the platform asked: $(cat "$work/out")"

mkdir "$work/empty-site"
expect "a site without manifests" 1 "" -- "$tool" verify "$work/empty-site"
output_has "a site without manifests" "no manifest in $work/empty-site/download"
expect "verify of a missing site" 1 "quellan-site: site $work/nowhere is not a directory" \
  -- "$tool" verify "$work/nowhere"
expect "verify without a site" 2 "usage: quellan-site verify SITE [--platform ID] [--trusted-key KEY]... [--json]" -- "$tool" verify
expect "verify of an unknown platform" 2 "quellan-site: unknown platform win
usage: quellan-site verify SITE [--platform ID] [--trusted-key KEY]... [--json]" -- "$tool" verify "$good" --platform win

# --- gc --keep 1: only the current releases' chunks and signatures ----------
site=$(broken gc)
manifest=$(manifest_of "$site")
old_ids=$(chunk_ids "$manifest")
# Release 1 signed, then release 2 published unsigned (said so with
# --unsigned): release 1's signature names a manifest the site no longer
# serves.
public=$("$tool" keygen --out "$work/release.pem") || fail "keygen"
"$tool" sign --out "$site" --signing-key "$work/release.pem" --trust-unsigned --expires-in 30 >/dev/null || fail "sign of release 1"
old_signature=$(signature_of "$manifest")
seeded changed 200000 >"$game/data/maps/level1.map"
"$tool" publish --game "$game" --launcher "$launcher" --executable bin/game --version 2 \
  --out "$site" --unsigned >/dev/null || fail "publish of release 2"
in_use=$(chunk_ids "$manifest")
unused=$(comm -23 <(echo "$old_ids") <(echo "$in_use"))
[[ -n $unused ]] || fail "release 2 should leave a chunk unused"
"$tool" sign --out "$site" --signing-key "$work/release.pem" --trust-unsigned --expires-in 30 >/dev/null || fail "sign of release 2"
signature=$(signature_of "$manifest")
release_1_copy=$site/download/linux-x86_64/releases/00000001-$(basename "$old_signature" .sig).json
[[ -f $release_1_copy ]] || fail "release 1's manifest is kept as $release_1_copy: $(ls "$site/download/linux-x86_64/releases")"
[[ -e $old_signature && $signature != "$old_signature" ]] || fail "release 1's signature is still there, apart"
cp "$signature" "$work/signature.saved"
signatures=$(dirname "$signature")
: >"$site/download/chunks/$map_chunk.part"
: >"$site/download/linux-x86_64/manifest.json.part"
: >"$signature.part"
echo "kept" >"$site/download/chunks/README"
echo "kept" >"$signatures/README"
# A platform without a manifest keeps no signature.
mkdir -p "$site/download/macos/signatures"
cp "$signature" "$site/download/macos/signatures/$(basename "$signature")"
listing() { (cd "$site" && find . | LC_ALL=C sort); }

before=$(listing)
expect "gc --dry-run" 0 "" -- "$tool" gc "$site" --keep 1 --dry-run
[[ $(listing) == "$before" ]] || fail "a dry run removed something"
would=$(sed -n 's/^would remove //p' "$work/out" | grep -v ' unused chunk' | LC_ALL=C sort)
want=$( (for id in $unused; do echo "$site/download/chunks/$id"; done
  echo "$site/download/chunks/$map_chunk.part"
  echo "$site/download/linux-x86_64/manifest.json.part"
  echo "$signature.part"
  echo "$old_signature"
  echo "$release_1_copy"
  echo "$site/download/macos/signatures/$(basename "$signature")") | LC_ALL=C sort)
[[ $would == "$want" ]] || fail "gc --dry-run lists [$would], expected [$want]"
grep -qE "^would remove $(wc -l <<<"$unused") unused chunks? \([0-9.]+ KiB\), 1 old release, 2 old signatures and 3 temporary files; $(wc -l <<<"$in_use") chunks named by the current release of each platform$" "$work/out" ||
  fail "gc --dry-run summary: $(tail -1 "$work/out")"

expect "gc" 0 "" -- "$tool" gc "$site" --keep 1
[[ $(stored_chunks "$site") == "$( (echo README; echo "$in_use") | LC_ALL=C sort)" ]] ||
  fail "gc should keep exactly the named chunks and other files: $(stored_chunks "$site")"
[[ ! -e $site/download/linux-x86_64/manifest.json.part ]] || fail "gc keeps a temporary manifest"
cmp -s "$signature" "$work/signature.saved" || fail "gc removed or changed the manifest's signature"
[[ $(ls -A "$signatures" | LC_ALL=C sort) == "$(printf '%s\n' README "$(basename "$signature")" | LC_ALL=C sort)" ]] ||
  fail "gc keeps the current signature and other files only: $(ls -A "$signatures")"
[[ -z $(ls -A "$site/download/macos/signatures") ]] || fail "gc keeps a signature of a platform without a manifest"
expect "verify after gc" 0 "" -- "$tool" verify "$site" --trusted-key "$public"
[[ ! -e $release_1_copy ]] || fail "gc --keep 1 keeps release 1's manifest"
expect "gc again" 0 "" -- "$tool" gc "$site" --keep 1
output_has "gc again" "removed 0 unused chunks (0 bytes), 0 old releases, 0 old signatures and 0 temporary files; $(wc -l <<<"$in_use") chunks named by the current release of each platform"

# Chunks that only another platform's manifest names stay; the signature of
# the release a new one replaced goes.
"$tool" publish --game "$game" --launcher "$launcher" --executable bin/game --version w \
  --platform windows-x86_64 --out "$site" >/dev/null || fail "publish for Windows"
windows_only=$(first_chunk_of "$site" data/maps/level1.map)
seeded changed-again 200000 >"$game/data/maps/level1.map"
"$tool" publish --game "$game" --launcher "$launcher" --executable bin/game --version 3 \
  --out "$site" --unsigned >/dev/null || fail "publish of release 3"
expect "gc with two platforms" 0 "" -- "$tool" gc "$site" --keep 1
[[ -e $site/download/chunks/$windows_only ]] || fail "gc removed a chunk the Windows manifest names"
output_has "gc with two platforms" "removed $signature"
output_has "gc with two platforms" "removed 0 unused chunks (0 bytes), 1 old release, 1 old signature and 0 temporary files; $(($(wc -l <<<"$in_use") + 1)) chunks named by the current release of each platform"
expect "verify with two platforms after gc" 0 "" -- "$tool" verify "$site"

# Refusals: nothing is removed while a manifest cannot be read.
before=$(listing)
cp "$(manifest_of "$site")" "$work/saved.json"
printf '{"version":' >"$(manifest_of "$site")"
expect "gc with a broken manifest" 1 \
  "quellan-site: $(manifest_of "$site") does not parse: EOF while parsing a value at line 1 column 11; gc removes nothing while a manifest cannot be read" \
  -- "$tool" gc "$site"
[[ $(listing) == "$before" ]] || fail "gc removed something despite a broken manifest"
cp "$work/saved.json" "$(manifest_of "$site")"
rm -r "$site/download/linux-x86_64" "$site/download/windows-x86_64"
before=$(listing)
expect "gc without manifests" 1 \
  "quellan-site: no manifest in $site/download; gc would remove every chunk, so it removes nothing" \
  -- "$tool" gc "$site"
[[ $(listing) == "$before" ]] || fail "gc without manifests removed something"
expect "gc of a missing site" 1 "quellan-site: site $work/nowhere is not a directory" -- "$tool" gc "$work/nowhere"
expect "gc without a site" 2 "usage: quellan-site gc SITE [--keep N] [--dry-run] [--json]" -- "$tool" gc
expect "gc with a value for --dry-run" 2 "quellan-site: option --dry-run takes no value
usage: quellan-site gc SITE [--keep N] [--dry-run] [--json]" -- "$tool" gc "$site" --dry-run=yes

finish "quellan-site verify and gc"
