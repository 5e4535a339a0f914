#!/usr/bin/env bash
# quellan-site gc never goes through a link: a symbolic link in place of a
# folder or file of the site's layout (download/, a platform's folder, its
# releases/ or signatures/, the chunk store, a manifest, a chunk, a release
# copy or a signature) stops gc, a dry run too, before it removes anything,
# and every file the link leads to stays. A link under a name gc does not
# handle is left alone, and the site folder itself may be reached through a
# link (links in the path given are followed).
# Usage: quellan_site_gc_links.sh PATH_TO_QUELLAN_SITE
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/site_test_lib.sh"

game=$work/game
launcher=$work/quellan-launcher
make_game "$game"
seeded launcher 300000 >"$launcher"
base=$work/base
platform=$base/download/linux-x86_64
manifest=$platform/manifest.json

# Two signed releases: release 1's own chunks, its copy in releases/ and its
# signature are what gc --keep 1 removes.
"$tool" keygen --out "$work/key.pem" >/dev/null || fail "keygen"
"$tool" publish --game "$game" --launcher "$launcher" --executable bin/game --version 1 \
  --out "$base" --signing-key "$work/key.pem" --no-expiry >/dev/null || fail "publish of release 1"
r1_ids=$(chunk_ids "$manifest")
old_signature=$(basename "$(signature_of "$manifest")")
seeded changed 200000 >"$game/data/maps/level1.map"
"$tool" publish --game "$game" --launcher "$launcher" --executable bin/game --version 2 \
  --out "$base" --signing-key "$work/key.pem" --no-expiry >/dev/null || fail "publish of release 2"
kept_ids=$(chunk_ids "$manifest")
unused=$(comm -23 <(echo "$r1_ids") <(echo "$kept_ids") | head -n 1)
kept=$(head -n 1 <<<"$kept_ids")
old_copy=$(ls "$platform/releases" | grep "\.json$")
[[ -n $unused && -n $old_copy && -f $platform/signatures/$old_signature ]] ||
  fail "release 2 leaves a chunk, a copy and a signature for gc to remove"
((failures == 0)) || finish "quellan-site gc and links"

# Each layout gets a fresh copy of the site as $site and a folder outside it
# as $outside, and replaces one piece with a link into $outside.

# move_out PATH: moves the site's PATH into $outside and links it back.
move_out() {
  mv "$site/$1" "$outside/moved"
  ln -s "$outside/moved" "$site/$1"
}
# link_folder PATH: a link at PATH (in place of what is there) to an outside
# folder holding a copy of an unused chunk and of release 1's signature,
# under their own names.
link_folder() {
  rm -f "$site/$1"
  mkdir "$outside/folder"
  cp "$base/download/chunks/$unused" "$platform/signatures/$old_signature" "$outside/folder/"
  ln -s "$outside/folder" "$site/$1"
}
# link_file PATH: a link at PATH to an outside copy of the file there.
link_file() {
  cp "$site/$1" "$outside/file"
  rm "$site/$1"
  ln -s "$outside/file" "$site/$1"
}

linked_download() { move_out download; }
linked_platform() { move_out download/linux-x86_64; }
linked_chunks() { move_out download/chunks; }
linked_signatures() { move_out download/linux-x86_64/signatures; }
linked_releases() { move_out download/linux-x86_64/releases; }
linked_folder_in_chunks() { link_folder "download/chunks/$unused"; }
linked_unused_chunk() { link_file "download/chunks/$unused"; }
linked_kept_chunk() { link_file "download/chunks/$kept"; }
linked_old_signature() { link_file "download/linux-x86_64/signatures/$old_signature"; }
linked_old_copy() { link_file "download/linux-x86_64/releases/$old_copy"; }
linked_manifest() { link_file download/linux-x86_64/manifest.json; }
linked_temporary() { : >"$outside/file"; ln -s "$outside/file" "$site/download/chunks/$unused.part"; }
linked_other_name() { link_folder download/chunks/extra; }

# LAYOUT|PATH REFUSED (relative to the site; empty when gc goes ahead)
layouts=(
  "linked_download|download"
  "linked_platform|download/linux-x86_64"
  "linked_chunks|download/chunks"
  "linked_signatures|download/linux-x86_64/signatures"
  "linked_releases|download/linux-x86_64/releases"
  "linked_folder_in_chunks|download/chunks/$unused"
  "linked_unused_chunk|download/chunks/$unused"
  "linked_kept_chunk|download/chunks/$kept"
  "linked_old_signature|download/linux-x86_64/signatures/$old_signature"
  "linked_old_copy|download/linux-x86_64/releases/$old_copy"
  "linked_manifest|download/linux-x86_64/manifest.json"
  "linked_temporary|download/chunks/$unused.part"
  "linked_other_name|"
)

listing() { (cd "$1" && find . -printf '%p %y %s\n' | LC_ALL=C sort); }

for row in "${layouts[@]}"; do
  layout=${row%%|*}
  refused=${row#*|}
  site=$work/$layout/site
  outside=$work/$layout/outside
  mkdir -p "$outside"
  cp -a "$base" "$site"
  "$layout"
  outside_before=$(listing "$outside")
  site_before=$(listing "$site")
  if [[ -n $refused ]]; then
    message="quellan-site: $site/$refused is a link; gc does not go through links"
    expect "$layout: gc --dry-run" 1 "$message" -- "$tool" gc "$site" --keep 1 --dry-run
    expect "$layout: gc" 1 "$message" -- "$tool" gc "$site" --keep 1
    [[ -z $(cat "$work/out") ]] || fail "$layout: gc printed [$(cat "$work/out")] before refusing"
    [[ $(listing "$site") == "$site_before" ]] || fail "$layout: gc removed something from the site"
  else
    expect "$layout: gc" 0 "" -- "$tool" gc "$site" --keep 1
    output_has "$layout: gc" "removed $site/download/chunks/$unused"
    [[ -L $site/download/chunks/extra ]] || fail "$layout: gc removed a link it does not handle"
  fi
  [[ $(listing "$outside") == "$outside_before" ]] ||
    fail "$layout: gc changed files outside the site: [$(listing "$outside")], were [$outside_before]"
done

# The site folder itself reached through a link: gc works as on the folder.
site=$work/through-link/site
mkdir -p "$work/through-link"
cp -a "$base" "$site"
ln -s "$site" "$work/through-link/site-link"
expect "a site given through a link" 0 "" -- "$tool" gc "$work/through-link/site-link" --keep 1
[[ ! -e $site/download/chunks/$unused && ! -e $site/download/linux-x86_64/releases/$old_copy ]] ||
  fail "gc through a link to the site removes what it removes from the site"

finish "quellan-site gc and links"
