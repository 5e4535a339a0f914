#!/usr/bin/env bash
# quellan-site publish from outside: what a published site holds (manifest,
# chunk store), that a republish writes only new chunks, that an interrupted
# publish leaves a working site, and how bad input ends.
# Usage: quellan_site_publish.sh PATH_TO_QUELLAN_SITE
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/site_test_lib.sh"

game=$work/game
site=$work/site
launcher=$work/quellan-launcher
make_game "$game"
seeded launcher 300000 >"$launcher"
manifest=$site/download/linux-x86_64/manifest.json

# --- A first publish and what it wrote ------------------------------------
run "$tool" publish --game "$game" --launcher "$launcher" --executable bin/game \
  --version 1.0 --out "$site"
[[ $status == 0 ]] || fail "publish: exit status $status: $(cat "$work/err")"
[[ ! -s $work/err ]] || fail "publish wrote to stderr off a terminal: $(cat "$work/err")"
grep -q "^published release 1.0 for linux-x86_64 in .* s: $manifest\$" "$work/out" ||
  fail "publish summary: $(cat "$work/out")"
grep -q "^  files:       7 game files and the launcher, " "$work/out" ||
  fail "publish counts the files: $(cat "$work/out")"
ratio=$(sed -n 's/.*dedup ratio \([0-9.]*\)$/\1/p' "$work/out")
[[ -n $ratio ]] && awk -v r="$ratio" 'BEGIN { exit !(r > 1.5) }' ||
  fail "shared content should show in the dedup ratio, got [$ratio]"

run "$tool" verify "$site"
[[ $status == 0 ]] || fail "verify after publish: $status: $(cat "$work/out")"

# Paths: every file, "/"-separated, sorted byte for byte.
expected_paths=$(cd "$game" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[[ $(jq -r '.game[].path' "$manifest") == "$expected_paths" ]] ||
  fail "manifest paths: $(jq -r '.game[].path' "$manifest")"
[[ $(jq -r '.version, .executable, .launcher.path, .launcher.executable' "$manifest") == \
  $'1.0\nbin/game\nquellan-launcher\ntrue' ]] || fail "manifest header: $(jq -c 'del(.game)' "$manifest")"
[[ $(jq -r '.game[] | select(.executable) | .path' "$manifest") == "bin/game" ]] ||
  fail "only bin/game is executable: $(jq -r '.game[] | select(.executable) | .path' "$manifest")"
[[ $(jq -c '.game[] | select(.path == "docs/empty.txt") | [.size, .chunks]' "$manifest") == "[0,[]]" ]] ||
  fail "the empty file has no chunks"

# Each entry is what the launcher's chunk rule and hash give for the file.
while IFS= read -r path; do
  file=$game/$path
  [[ $path == quellan-launcher ]] && file=$launcher
  want_hash=$("$tool" hash "$file")
  want_chunks=$("$tool" chunks "$file" | awk '{ print $3, $2 }')
  entry=$(jq -c --arg p "$path" '(.launcher, .game[]) | select(.path == $p)' "$manifest")
  [[ $(jq -r .hash <<<"$entry") == "$want_hash" ]] || fail "$path: hash"
  [[ $(jq -r .size <<<"$entry") == "$(stat -c %s "$file")" ]] || fail "$path: size"
  [[ $(jq -r '.chunks[] | "\(.hash) \(.size)"' <<<"$entry") == "$want_chunks" ]] || fail "$path: chunks"
done < <(jq -r '(.launcher, .game[]) | .path' "$manifest")

# The store holds each named chunk once, as a zstd frame of its content.
[[ $(stored_chunks "$site") == "$(chunk_ids "$manifest")" ]] ||
  fail "the store should hold exactly the named chunks"
for id in $(stored_chunks "$site"); do
  [[ $(zstd -dc "$site/download/chunks/$id" | "$tool" hash /dev/stdin) == "$id" ]] ||
    fail "chunk $id does not decode to its content"
done
[[ -z $(find "$site" -name '*.part') ]] || fail "temporary files left: $(find "$site" -name '*.part')"
[[ -z $(find "$site/download" -type f ! -perm -0444) ]] || fail "published files must be readable by all"

# --- Republishing --------------------------------------------------------
snapshot() { (cd "$site/download/chunks" && stat -c '%n %i %Y' * | sort); }
before=$(snapshot)
cp "$manifest" "$work/manifest-1.json"
run "$tool" publish --game "$game" --launcher "$launcher" --executable bin/game \
  --version 1.0 --out "$site"
[[ $status == 0 ]] || fail "republish: $status"
distinct=$(chunk_ids "$manifest" | wc -l)
grep -q "^  new chunks:  0 written (0 bytes), $distinct already in the site$" "$work/out" ||
  fail "an unchanged republish writes no chunk: $(cat "$work/out")"
cmp -s "$manifest" "$work/manifest-1.json" || fail "an unchanged republish changes the manifest"
[[ $(snapshot) == "$before" ]] || fail "an unchanged republish touched stored chunks"

# A change: bytes inserted inside a large file, and a new file.
{ head -c 1700000 "$game/data/big.pak"; seeded inserted 5000; tail -c +1700001 "$game/data/big.pak"; } \
  >"$work/changed" && mv "$work/changed" "$game/data/big.pak"
seeded new 150000 >"$game/data/maps/level2.map"
run "$tool" publish --game "$game" --launcher "$launcher" --executable bin/game \
  --version 2.0 --out "$site"
[[ $status == 0 ]] || fail "publish of a change: $status: $(cat "$work/err")"
added=$(comm -13 <(chunk_ids "$work/manifest-1.json") <(chunk_ids "$manifest"))
new_files=$(comm -13 <(echo "$before" | cut -d' ' -f1) <(stored_chunks "$site"))
[[ -n $added && $new_files == "$added" ]] ||
  fail "the store should gain exactly the new release's new chunks: [$new_files] vs [$added]"
grep -q "^  new chunks:  $(wc -l <<<"$added") written " "$work/out" ||
  fail "summary counts the new chunks: $(cat "$work/out")"
[[ $(snapshot | grep -F -f <(echo "$before" | cut -d' ' -f1)) == "$before" ]] ||
  fail "chunks already stored must stay untouched"
run "$tool" verify "$site"
[[ $status == 0 ]] || fail "verify after the change: $(cat "$work/out")"

# Another platform shares the chunk store: nothing new to write.
run "$tool" publish --game "$game" --launcher "$launcher" --executable bin/game \
  --platform windows-x86_64 --version 2.0 --level 3 --out "$site"
[[ $status == 0 ]] || fail "publish for Windows: $status: $(cat "$work/err")"
grep -q "^  new chunks:  0 written" "$work/out" || fail "Windows publish reuses the chunks"
run "$tool" verify "$site"
grep -q "^verified $site: linux-x86_64 (unsigned), windows-x86_64 (unsigned); " "$work/out" ||
  fail "verify covers both platforms: $(cat "$work/out")"

# The default platform, a default version and another level.
run "$tool" publish --game "$game" --launcher "$launcher" --executable bin/game \
  --level 1 --out "$work/site-level-1"
[[ $status == 0 ]] || fail "publish at level 1: $status"
jq -r .version "$work/site-level-1/download/linux-x86_64/manifest.json" |
  grep -qE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$' ||
  fail "the default version is the UTC time"
run "$tool" verify "$work/site-level-1"
[[ $status == 0 ]] || fail "verify of the level-1 site"

# --- An interrupted publish leaves the old release or the new one -----------
big=$work/big-game
mkdir -p "$big/bin"
cp "$game/bin/game" "$big/bin/game"
for i in 1 2 3 4; do seeded "big-$i" 8000000 >"$big/part-$i.pak"; done
cp "$manifest" "$work/before-interrupt.json"
"$tool" publish --game "$big" --launcher "$launcher" --executable bin/game --version 3.0 \
  --out "$site" >/dev/null 2>&1 &
publisher=$!
for _ in $(seq 1 200); do
  (($(stored_chunks "$site" | wc -l) > $(echo "$before" | wc -l) + 3)) && break
  sleep 0.02
done
kill -KILL "$publisher" 2>/dev/null
wait "$publisher" 2>/dev/null
if ! cmp -s "$manifest" "$work/before-interrupt.json"; then
  [[ $(jq -r .version "$manifest") == 3.0 ]] || fail "after a kill the manifest is neither release"
fi
run "$tool" verify "$site"
[[ $status == 0 ]] || fail "the site after an interrupted publish: $(cat "$work/out")"
run "$tool" gc "$site"
[[ $status == 0 ]] || fail "gc after an interrupted publish: $(cat "$work/out") $(cat "$work/err")"
[[ -z $(find "$site" -name '*.part') ]] || fail "gc leaves temporary files"
run "$tool" verify "$site"
[[ $status == 0 ]] || fail "verify after gc: $(cat "$work/out")"

# --- Bad input -----------------------------------------------------------
usage="usage: quellan-site publish --game DIR --launcher FILE --executable RELPATH [--platform ID] [--version TEXT] [--level N] --out SITE [--signing-key KEYFILE (--expires-in DAYS | --no-expiry) | --unsigned] [--json]"
out=$work/never
common=(--launcher "$launcher" --executable bin/game --out "$out")
expect "no options" 2 "quellan-site: missing option --game
$usage" -- "$tool" publish
expect "a stray argument" 2 "quellan-site: unexpected argument extra
$usage" -- "$tool" publish extra --game "$game" "${common[@]}"
expect "an unknown option" 2 "quellan-site: unknown option --force
$usage" -- "$tool" publish --force --game "$game" "${common[@]}"
expect "no --out" 2 "quellan-site: missing option --out
$usage" -- "$tool" publish --game "$game" --launcher "$launcher" --executable bin/game
expect "an unknown platform" 2 "quellan-site: unknown platform Linux-x86_64
$usage" -- "$tool" publish --game "$game" "${common[@]}" --platform Linux-x86_64
for level in 0 23 abc -1; do
  expect "level $level" 2 "quellan-site: --level must be a whole number from 1 to 22
$usage" -- "$tool" publish --game "$game" "${common[@]}" --level "$level"
done
expect "a version that is not UTF-8" 2 "quellan-site: --version must be UTF-8 text
$usage" -- "$tool" publish --game "$game" "${common[@]}" --version "$(printf 'v\xff')"
expect "a missing game" 1 "quellan-site: game directory $work/nothing does not exist" \
  -- "$tool" publish --game "$work/nothing" "${common[@]}"
expect "a game that is a file" 1 "quellan-site: $launcher is not a directory" \
  -- "$tool" publish --game "$launcher" "${common[@]}"
expect "a missing launcher" 1 "quellan-site: cannot read $work/nothing: No such file or directory (os error 2)" \
  -- "$tool" publish --game "$game" --launcher "$work/nothing" --executable bin/game --out "$out"
expect "a launcher that is a folder" 1 "quellan-site: launcher $game is not a regular file" \
  -- "$tool" publish --game "$game" --launcher "$game" --executable bin/game --out "$out"
expect "an executable not in the game" 1 "quellan-site: executable bin/missing is not a file of the game in $game" \
  -- "$tool" publish --game "$game" --launcher "$launcher" --executable bin/missing --out "$out"
expect "an executable given as a local path" 1 "quellan-site: executable ./bin/game is not a file of the game in $game" \
  -- "$tool" publish --game "$game" --launcher "$launcher" --executable ./bin/game --out "$out"
expect "a site inside the game" 1 "quellan-site: the site $game/site lies inside the game directory $game" \
  -- "$tool" publish --game "$game" --launcher "$launcher" --executable bin/game --out "$game/site"
: >"$work/a-file"
expect "an output below a file" 1 "quellan-site: cannot create $work/a-file/site/download/chunks: Not a directory (os error 20)" \
  -- "$tool" publish --game "$game" --launcher "$launcher" --executable bin/game --out "$work/a-file/site"
[[ ! -e $out ]] || fail "a refused publish created the site"

# Files a publish refuses to take.
odd=$work/odd
refuse() {  # refuse NAME MESSAGE [PLATFORM]: publishes $odd and expects MESSAGE
  expect "$1" 1 "quellan-site: $2" -- "$tool" publish --game "$odd" --launcher "$launcher" \
    --executable bin/game --platform "${3:-linux-x86_64}" --out "$out"
  [[ ! -e $out ]] || fail "$1: the refused publish created the site"
  rm -rf "$odd"
  mkdir -p "$odd/bin"
  cp "$game/bin/game" "$odd/bin/game"
}
rm -rf "$odd"; mkdir -p "$odd/bin"; cp "$game/bin/game" "$odd/bin/game"
ln -s bin/game "$odd/link"
refuse "a link to a file" "$odd/link is a symbolic link; publish takes regular files only"
ln -s bin "$odd/folder-link"
refuse "a link to a folder" "$odd/folder-link is a symbolic link; publish takes regular files only"
mkfifo "$odd/pipe"
refuse "a named pipe" "$odd/pipe is not a regular file"
: >"$odd/$(printf 'latin1-\xe9')"
# The byte is shown written out, as every message shows what is no UTF-8.
refuse "a name that is not UTF-8" "$odd/latin1-\\xe9: the file name is not valid UTF-8"
: >"$odd/back\\slash"
refuse "a backslash for Windows" \
  "cannot publish for windows-x86_64: file name back\\slash holds \"\\\", which the Windows launcher reads as a folder separator" \
  windows-x86_64
: >"$odd/C:drive"
refuse "a drive prefix for Windows" \
  "cannot publish for windows-x86_64: manifest path C:drive leaves the install directory" windows-x86_64
: >"$odd/back\\slash"
run "$tool" publish --game "$odd" --launcher "$launcher" --executable bin/game --out "$work/odd-site"
[[ $status == 0 ]] || fail "a backslash is a plain name character for Linux: $(cat "$work/err")"
rm -rf "$odd"; mkdir -p "$odd/bin"; cp "$game/bin/game" "$odd/bin/game"
: >"$odd/bin/nul.txt"
refuse "a device name for Windows" \
  "cannot publish for windows-x86_64: file bin/nul.txt has a name Windows cannot hold: nul.txt names the device nul" \
  windows-x86_64
: >"$odd/$(printf 'tab\tname')"
refuse "a control character for Windows, written out" \
  "cannot publish for windows-x86_64: file tab\\tname has a name Windows cannot hold: tab\\tname holds a control character" \
  windows-x86_64
mkdir -p "$odd/Data" "$odd/data"; : >"$odd/Data/a.txt"; : >"$odd/data/A.TXT"
refuse "names that differ only in letter case" \
  "cannot publish for linux-x86_64: game files Data/a.txt and data/A.TXT differ only in letter case"

# Paths past the launcher's limits, and a file whose temporary name is taken.
: >"$odd/bin/game.part"
refuse "a file named as another one's temporary file" \
  "cannot publish for linux-x86_64: manifest path bin/game.part is in the way of the temporary file of bin/game"
printf -v name "%0250d" 1
long_path=$name/$name/$name/$name/$name
mkdir -p "$odd/${long_path%/*}"; : >"$odd/$long_path"
refuse "a path longer than 1024 bytes" \
  "cannot publish for linux-x86_64: manifest path ${long_path:0:64}... is longer than 1024 bytes"
deep_path=$(printf 'd/%.0s' $(seq 1 64))f
mkdir -p "$odd/${deep_path%/*}"; : >"$odd/$deep_path"
refuse "a path of 65 components" \
  "cannot publish for linux-x86_64: manifest path $deep_path has more than 64 components"

# A manifest longer than a launcher reads of one response is refused: paths
# just within the path length limit make it long without much disk.
long=$work/long-names
mkdir -p "$long/bin"
cp "$game/bin/game" "$long/bin/game"
deep=$long
for level in $(seq 1 3); do deep=$deep/$(printf "%0250d" "$level"); done
mkdir -p "$deep"
(cd "$deep" && for i in $(seq 1 10000); do printf -v name "%0240d" "$i"; : >"$name"; done)
run "$tool" publish --game "$long" --launcher "$launcher" --executable bin/game --version 1 --out "$work/long-site"
[[ $status == 1 ]] || fail "a manifest over the launcher's limit: exit status $status"
grep -qx "quellan-site: the manifest for linux-x86_64 would be [0-9]* bytes, more than the 10485760 a launcher reads" "$work/err" ||
  fail "a manifest over the launcher's limit: $(cat "$work/err")"
[[ ! -e $work/long-site/download/linux-x86_64/manifest.json ]] || fail "the long manifest was written"

finish "quellan-site publish"
