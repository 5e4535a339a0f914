#!/usr/bin/env bash
# quellan-site's command line from outside: --help per command says what
# each option does, an unknown command is named, pubkey prints what keygen
# printed, publish without a key over a signed site is refused with the
# site untouched, and the --json lines of verify, gc and diff parse and
# carry the figures the human output prints.
# Usage: quellan_site_command_line.sh PATH_TO_QUELLAN_SITE
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/site_test_lib.sh"
umask 022

# --- --help: the usage line, then a line per option --------------------------
# Rows: command, then options its help must describe.
while read -r command options; do
  run "$tool" "$command" --help
  [[ $status == 0 && ! -s $work/err ]] || fail "$command --help: $status: $(cat "$work/err")"
  [[ $(head -n 1 "$work/out") == "usage: quellan-site $command "* ]] || fail "$command --help: no usage line"
  (($(wc -l <"$work/out") >= 2)) || fail "$command --help: nothing but the usage line"
  for option in $options; do
    grep -qE "^  $option( |$)" "$work/out" || fail "$command --help does not describe $option: $(cat "$work/out")"
  done
done <<'ROWS'
publish --game --launcher --executable --platform --version --level --out --signing-key --expires-in --no-expiry --unsigned --json
sign --out --signing-key --platform --expires-in --no-expiry --trusted-key --trust-unsigned
keygen --out
pubkey KEYFILE
verify SITE --platform --trusted-key --json
gc SITE --keep --dry-run --json
diff --platform --json
serve SITE --port --bind
push SITE --endpoint --region --delete --keep --dry-run --json
promote SITE --release --platform --signing-key --expires-in --no-expiry --unsigned --json
check-manifest
chunks
hash
ROWS
run "$tool" --help
for command in publish sign keygen pubkey verify gc diff serve push promote check-manifest chunks hash; do
  grep -q "^  $command " "$work/out" || fail "--help lists no $command"
done

run "$tool" frob
[[ $status == 2 && $(head -n 1 "$work/err") == "quellan-site: unknown command frob" ]] ||
  fail "unknown command: $status: $(cat "$work/err")"
grep -q "^usage: quellan-site COMMAND" "$work/err" || fail "unknown command: no usage"

# --- pubkey ------------------------------------------------------------------
public=$("$tool" keygen --out "$work/key.pem") || fail "keygen"
expect "pubkey" 0 "" -- "$tool" pubkey "$work/key.pem"
[[ $(cat "$work/out") == "$public" ]] || fail "pubkey [$(cat "$work/out")] is not keygen's [$public]"
cp "$work/key.pem" "$work/open.pem"
chmod 644 "$work/open.pem"
expect "pubkey of an open key" 1 \
  "quellan-site: signing key $work/open.pem is open to others (permissions 0644): a release key must be readable by its owner only; run chmod 600 $work/open.pem" \
  -- "$tool" pubkey "$work/open.pem"
expect "pubkey of a missing file" 1 \
  "quellan-site: cannot read signing key $work/none.pem: No such file or directory (os error 2)" \
  -- "$tool" pubkey "$work/none.pem"
expect "pubkey without a file" 2 "usage: quellan-site pubkey KEYFILE" -- "$tool" pubkey

# --- publish without a key over a signed site ---------------------------------
game=$work/game
make_game "$game"
seeded launcher 3000 >"$work/launcher"
site=$work/site
publish() {  # publish VERSION ARGS...
  local version=$1
  shift
  run "$tool" publish --game "$game" --launcher "$work/launcher" --executable bin/game \
    --version "$version" --out "$site" "$@"
}
publish 1 --signing-key "$work/key.pem" --expires-in 30
[[ $status == 0 ]] || fail "signed publish: $(cat "$work/err")"
seeded changed 900 >"$game/docs/new.txt"
before=$(cd "$site" && find . -type f ! -name .quellan-site.lock -exec md5sum {} + | sort)
publish 2
[[ $status == 1 && $(cat "$work/err") == "quellan-site: $site is signed; publish with --signing-key, or with --unsigned to publish an unsigned release" ]] ||
  fail "unsigned publish over a signed site: $status: $(cat "$work/err")"
[[ $(cd "$site" && find . -type f ! -name .quellan-site.lock -exec md5sum {} + | sort) == "$before" ]] ||
  fail "the refused publish changed the site"
publish 2 --unsigned --signing-key "$work/key.pem" --expires-in 3
[[ $status == 2 && $(head -n 1 "$work/err") == "quellan-site: --signing-key and --unsigned exclude each other" ]] ||
  fail "--unsigned with a key: $status: $(cat "$work/err")"
publish 2 --unsigned
[[ $status == 0 ]] || fail "publish --unsigned over a signed site: $status: $(cat "$work/err")"
# The site is now unsigned: a plain publish goes through again.
seeded changed-again 900 >"$game/docs/new.txt"
publish 3
[[ $status == 0 ]] || fail "unsigned publish over an unsigned site: $status: $(cat "$work/err")"

# --- verify --json --------------------------------------------------------------
run "$tool" verify "$site"
[[ $status == 0 ]] || fail "verify: $(cat "$work/out")"
human=$(cat "$work/out")
[[ $human == "verified $site: linux-x86_64 (unsigned); "* ]] || fail "verify says unsigned: $human"
run "$tool" verify "$site" --json
[[ $status == 0 && $(wc -l <"$work/out") == 1 ]] || fail "verify --json: $status: $(cat "$work/out")"
jq -e . "$work/out" >/dev/null || fail "verify --json is not JSON: $(cat "$work/out")"
j() { jq -r "$1" "$work/out"; }
[[ $(j .ok) == true && $(j '.platforms | join(",")') == linux-x86_64 && $(j '.unsigned | join(",")') == linux-x86_64 &&
   $(j .signatures_checked) == false && $(j '.problems | length') == 0 ]] || fail "verify --json fields: $(cat "$work/out")"
[[ $human == *"; $(j .files) files, "*", $(j .distinct_chunks) distinct chunks" ]] ||
  fail "verify --json figures [$(cat "$work/out")] against [$human]"
[[ $(j .bytes) == $(jq '[.launcher.size, .game[].size] | add' "$site/download/linux-x86_64/manifest.json") ]] ||
  fail "verify --json bytes: $(j .bytes)"
# Problems: the same status, each problem in the list.
rm "$site/download/chunks/$(jq -r '.game[] | select(.path == "data/maps/level1.map") | .chunks[0].hash' "$site/download/linux-x86_64/manifest.json")"
run "$tool" verify "$site"
human_problems=$(head -n -1 "$work/out")
run "$tool" verify "$site" --json
[[ $status == 1 && $(j .ok) == false ]] || fail "verify --json of a broken site: $status: $(cat "$work/out")"
[[ $(j '.problems[]') == "$human_problems" ]] || fail "verify --json problems [$(j '.problems[]')] against [$human_problems]"
run "$tool" verify "$site" --json --trusted-key "$public"
[[ $(j .signatures_checked) == true ]] || fail "verify --json with a key: $(cat "$work/out")"

# --- diff --json -----------------------------------------------------------------
releases=$site/download/linux-x86_64/releases
old=$(ls "$releases"/00000001-*.json)
run "$tool" diff "$old" "$site"
[[ $status == 0 ]] || fail "diff: $(cat "$work/err")"
cp "$work/out" "$work/diff-human"
run "$tool" diff "$old" "$site" --json
[[ $status == 0 && $(wc -l <"$work/out") == 1 ]] || fail "diff --json: $(cat "$work/out")"
jq -e . "$work/out" >/dev/null || fail "diff --json is not JSON: $(cat "$work/out")"
grep -qxF "added docs/new.txt ($(j '.added[0].new_size') bytes)" "$work/diff-human" || fail "diff --json added: $(cat "$work/out")"
grep -qxF "$(j '.added | length') added, $(j '.changed | length') changed, $(j '.removed | length') removed, $(j .unchanged) unchanged" "$work/diff-human" ||
  fail "diff --json counts [$(cat "$work/out")] against [$(cat "$work/diff-human")]"
[[ $(j .from_version) == 1 && $(j .to_version) == 3 && $(j .launcher_changed) == false ]] || fail "diff --json labels: $(cat "$work/out")"
run "$tool" diff "$old" "$site/download/linux-x86_64/manifest.json" --json
[[ $(j .new_chunk_compressed_bytes) == null ]] || fail "diff --json of a manifest file: $(cat "$work/out")"

# --- gc --json ---------------------------------------------------------------------
run "$tool" gc "$site" --keep 1 --dry-run
cp "$work/out" "$work/gc-human"
run "$tool" gc "$site" --keep 1 --dry-run --json
[[ $status == 0 && $(wc -l <"$work/out") == 1 ]] || fail "gc --json: $(cat "$work/out")"
jq -e . "$work/out" >/dev/null || fail "gc --json is not JSON: $(cat "$work/out")"
[[ $(j '.would_remove[]' | sed 's/^/would remove /') == "$(head -n -1 "$work/gc-human")" ]] ||
  fail "gc --json paths [$(cat "$work/out")] against [$(cat "$work/gc-human")]"
summary=$(tail -n 1 "$work/gc-human")
[[ $summary == "would remove $(j .unused_chunks) unused chunk"*", $(j .old_releases) old release"*", $(j .old_signatures) old signature"*" and $(j .temporary_files) temporary file"*"; $(j .chunks_in_use) chunks named by the current release of each platform" ]] ||
  fail "gc --json figures [$(cat "$work/out")] against [$summary]"
(($(j .old_releases) == 2)) || fail "gc --json counts the two old releases: $(cat "$work/out")"
run "$tool" gc "$site" --keep 1 --json
[[ $status == 0 && $(j .dry_run) == false && $(j '.removed | length') -gt 0 ]] || fail "gc --json: $(cat "$work/out")"
[[ ! -e $old ]] || fail "gc --json removed nothing"

finish quellan_site_command_line
