#!/usr/bin/env bash
# quellan-site's release signatures from outside: keygen makes an owner-only
# key and prints its public key, publish --signing-key and sign write
# signatures, named by their manifest's hash, that verify --trusted-key
# accepts with that key only, sign renews an expiry in place and refuses what
# a launcher would refuse, an unsigned publish leaves new bytes unsigned, a
# publish stopped between its signature and its manifest leaves the previous
# release signed, and how bad keys and options end. Signatures carry the
# release number and time: a renewal keeps both (and the expiry, unless told
# otherwise), and sign re-signs only what the signing key or a --trusted-key
# signed before, or with --trust-unsigned.
# Usage: quellan_site_signing.sh PATH_TO_QUELLAN_SITE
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
signatures=$site/download/linux-x86_64/signatures

# public_key_of KEYFILE: the key's public key as keygen prints it, derived by
# OpenSSL's own tool (the last 32 bytes of the DER public key).
public_key_of() {
  echo "ed25519:$(openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64)"
}
# field NAME: a line's value in the signature file.
field() { sed -n "s/^$1: //p" "$signature"; }  # of $signature, set once there is one

# --- keygen ------------------------------------------------------------------
key=$work/keys/release.pem
mkdir -p "$work/keys"
# An open umask must not open the key, not even while it is written.
run bash -c 'umask 000 && exec "$0" keygen --out "$1"' "$tool" "$key"
[[ $status == 0 && ! -s $work/err ]] || fail "keygen: exit status $status: $(cat "$work/err")"
[[ $(wc -l <"$work/out") == 1 ]] || fail "keygen prints one line: [$(cat "$work/out")]"
public=$(cat "$work/out")
[[ $public =~ ^ed25519:[A-Za-z0-9+/]{43}=$ ]] || fail "keygen's public key: [$public]"
[[ $public == "$(public_key_of "$key")" ]] || fail "the public key is not that of the key file"
[[ $(stat -c %a "$key") == 600 ]] || fail "the key file's permissions: $(stat -c %a "$key")"
[[ $(head -n 1 "$key") == "-----BEGIN PRIVATE KEY-----" ]] || fail "the key file is PKCS#8 PEM"
[[ -z $(ls "$work/keys" | grep -v '^release.pem$') ]] || fail "keygen left other files: $(ls "$work/keys")"

# Never replaced, not even by a link or an empty file in its place.
cp -p "$key" "$work/key-before"
for existing in "$key" "$work/keys/empty" "$work/keys/link"; do
  [[ $existing == */empty ]] && : >"$existing"
  [[ $existing == */link ]] && ln -s nowhere "$existing"
  expect "keygen over $existing" 1 \
    "quellan-site: $existing already exists; keygen never replaces a key file (a lost release key cannot be recovered)" \
    -- "$tool" keygen --out "$existing"
  [[ ! -s $work/out ]] || fail "keygen over $existing printed a key"
done
cmp -s "$key" "$work/key-before" || fail "keygen changed an existing key"
[[ ! -s $work/keys/empty && -L $work/keys/link ]] || fail "keygen replaced what stood in its place"

other_key=$work/keys/other.pem
other=$("$tool" keygen --out "$other_key") || fail "keygen of a second key"
[[ $other != "$public" ]] || fail "two keys are the same"

keygen_usage="usage: quellan-site keygen --out KEYFILE"
publish_usage="usage: quellan-site publish --game DIR --launcher FILE --executable RELPATH [--platform ID] [--version TEXT] [--level N] --out SITE [--signing-key KEYFILE (--expires-in DAYS | --no-expiry) | --unsigned] [--json]"
sign_usage="usage: quellan-site sign --out SITE --signing-key KEYFILE [--platform ID] [--expires-in DAYS | --no-expiry] [--trusted-key KEY]... [--trust-unsigned]"
expect "keygen without --out" 2 "quellan-site: missing option --out
$keygen_usage" -- "$tool" keygen
expect "keygen with a stray argument" 2 "quellan-site: unexpected argument extra
$keygen_usage" -- "$tool" keygen extra --out "$work/keys/never.pem"
expect "keygen into a missing folder" 1 \
  "quellan-site: cannot write $work/nowhere/key.pem: No such file or directory (os error 2)" \
  -- "$tool" keygen --out "$work/nowhere/key.pem"

# --- publish --signing-key ----------------------------------------------------
run "$tool" publish --game "$game" --launcher "$launcher" --executable bin/game --version 1 \
  --out "$site" --signing-key "$key" --expires-in 30
[[ $status == 0 && ! -s $work/err ]] || fail "signed publish: $status: $(cat "$work/err")"
signature=$(signature_of "$manifest")
[[ $(ls -A "$signatures") == "$("$tool" hash "$manifest").sig" ]] ||
  fail "the signature is named by the manifest's hash: $(ls -A "$signatures")"
output_has "signed publish" "  signature:   $signature, expires at $(field expires-at)"
[[ $(field key) == "$public" && $(field platform) == linux-x86_64 ]] ||
  fail "the signature names the key and platform: $(cat "$signature")"
[[ $(field manifest-blake3) == "$("$tool" hash "$manifest")" ]] || fail "the signature names the manifest's hash"
[[ $(field release) == 1 && $(field released-at) == "$(field signed-at)" ]] ||
  fail "the first release is number 1, released when signed: $(cat "$signature")"
output_has "signed publish" "  release:     number 1"
[[ -z $(find "$site" -name '*.part') ]] || fail "temporary files left: $(find "$site" -name '*.part')"
[[ $(stat -c %a "$signature") == "$(stat -c %a "$manifest")" ]] ||
  fail "the signature is as readable as the manifest: $(stat -c %a "$signature")"
expect "verify with the signing key" 0 "" -- "$tool" verify "$site" --trusted-key "$public"
grep -q "^verified $site: linux-x86_64; .*; signed by a trusted key$" "$work/out" ||
  fail "verify with the key: $(cat "$work/out")"
expect "verify with the key among others" 0 "" -- "$tool" verify "$site" --trusted-key "$other" --trusted-key "$public"
expect "verify without keys" 0 "" -- "$tool" verify "$site"

# --- verify --trusted-key: each problem as verify reports problems -------------
expect "verify with another key" 1 "" -- "$tool" verify "$site" --trusted-key "$other"
[[ $(cat "$work/out") == "linux-x86_64: checking the manifest signature: signed by $public, which is not a trusted release key
1 problem found in $site" ]] || fail "verify with another key: $(cat "$work/out")"

# A changed manifest has no signature of its own; another one's, put under
# its name, names other bytes.
cp "$manifest" "$work/manifest.saved"
jq -c '.version = "changed"' "$work/manifest.saved" >"$manifest"
expect "verify of a changed manifest" 1 "" -- "$tool" verify "$site" --trusted-key "$public"
[[ $(cat "$work/out") == "linux-x86_64: no signature file $(signature_of "$manifest")
1 problem found in $site" ]] || fail "a changed manifest: $(cat "$work/out")"
cp "$signature" "$(signature_of "$manifest")"
expect "verify of a changed manifest under the old signature" 1 "" -- "$tool" verify "$site" --trusted-key "$public"
output_has "a changed manifest" "linux-x86_64: checking the manifest signature: the manifest differs from the one signed"
rm "$(signature_of "$manifest")"
cp "$work/manifest.saved" "$manifest"

cp "$signature" "$work/signature.saved"
sed -i 's/^platform: .*/platform: macos/' "$signature"
expect "verify of a tampered signature" 1 "" -- "$tool" verify "$site" --trusted-key "$public"
output_has "a tampered signature" "linux-x86_64: checking the manifest signature: not a valid signature by $public"
rm "$signature"
expect "verify without a signature file" 1 "" -- "$tool" verify "$site" --trusted-key "$public"
[[ $(cat "$work/out") == "linux-x86_64: no signature file $signature
1 problem found in $site" ]] || fail "a missing signature: $(cat "$work/out")"
cp "$work/signature.saved" "$signature"

verify_usage="usage: quellan-site verify SITE [--platform ID] [--trusted-key KEY]... [--json]"
expect "verify with a bad key" 2 "quellan-site: ed25519:abc is not an Ed25519 public key (ed25519:BASE64)
$verify_usage" -- "$tool" verify "$site" --trusted-key ed25519:abc

# --- sign: renewing, round trips, what it refuses ------------------------------
old_expiry=$(field expires-at)
released_at=$(field released-at)
expect "sign with a longer expiry" 0 "" -- "$tool" sign --out "$site" --signing-key "$key" --expires-in 60
output_has "sign" "signed $signature: release 1, expires at $(field expires-at)"
[[ $(field expires-at) > $old_expiry ]] || fail "re-signing renews the expiry: $old_expiry then $(field expires-at)"
[[ $(field release) == 1 && $(field released-at) == "$released_at" ]] ||
  fail "a renewal keeps the release number and time: $(cat "$signature")"
[[ $(ls -A "$signatures") == "$(basename "$signature")" ]] || fail "sign replaces the signature in place: $(ls -A "$signatures")"
expect "verify after sign" 0 "" -- "$tool" verify "$site" --trusted-key "$public"
renewed_expiry=$(field expires-at)
expect "sign without --expires-in" 0 "" -- "$tool" sign --out "$site" --signing-key "$key"
[[ $(field expires-at) == "$renewed_expiry" ]] || fail "no --expires-in keeps the expiry, not $(field expires-at)"
expect "sign --no-expiry" 0 "" -- "$tool" sign --out "$site" --signing-key "$key" --no-expiry
[[ $(field expires-at) == never ]] || fail "--no-expiry: never expires, not $(field expires-at)"
output_has "sign --no-expiry" "signed $signature: release 1, never expires"

# Another key takes over, vouched for by the key that signed before: verify
# then trusts the new one only.
cp "$signature" "$work/signature.saved"
expect "sign with another key alone" 1   "quellan-site: linux-x86_64: the manifest has no valid signature by the signing key or a key given with --trusted-key; sign it as it is only with --trust-unsigned
quellan-site: nothing signed" -- "$tool" sign --out "$site" --signing-key "$other_key" --expires-in 1
cmp -s "$signature" "$work/signature.saved" || fail "a refused sign changed the signature"
expect "sign with the other key" 0 "" -- "$tool" sign --out "$site" --signing-key "$other_key" --expires-in 1 \
  --trusted-key "$public"
[[ $(field release) == 1 && $(field released-at) == "$released_at" && $(field key) == "$other" ]] ||
  fail "a new key keeps the release number and time: $(cat "$signature")"
expect "verify of the other key's signature" 0 "" -- "$tool" verify "$site" --trusted-key "$other"
expect "verify of the other key's signature with the first" 1 "" -- "$tool" verify "$site" --trusted-key "$public"

# Every platform with a manifest, or the one given.
"$tool" publish --game "$game" --launcher "$launcher" --executable bin/game --version 1 \
  --platform windows-x86_64 --out "$site" >/dev/null || fail "publish for Windows"
windows_signature=$(signature_of "$site/download/windows-x86_64/manifest.json")
expect "sign of an unsigned manifest" 1 \
  "quellan-site: windows-x86_64: the manifest has no valid signature by the signing key or a key given with --trusted-key; sign it as it is only with --trust-unsigned
quellan-site: nothing signed" -- "$tool" sign --out "$site" --signing-key "$key" --platform windows-x86_64
expect "sign --trust-unsigned without an expiry" 2 \
  "quellan-site: sign --trust-unsigned --signing-key needs --expires-in DAYS, or --no-expiry for a signature that never expires
$sign_usage" -- "$tool" sign --out "$site" --signing-key "$key" --platform windows-x86_64 --trust-unsigned
[[ ! -e $windows_signature ]] || fail "a refused sign signed the unsigned manifest"
expect "sign one platform" 0 "" -- "$tool" sign --out "$site" --signing-key "$key" --platform windows-x86_64 \
  --trust-unsigned --no-expiry
[[ $(cat "$work/out") == "signed $windows_signature: release 1, never expires" ]] || fail "sign one platform: $(cat "$work/out")"
[[ $(field key) == "$other" ]] || fail "sign --platform signed another platform too"
expect "sign every platform" 0 "" -- "$tool" sign --out "$site" --signing-key "$key" --trusted-key "$other"
[[ $(cat "$work/out") == "signed $signature: release 1, expires at $(field expires-at)
signed $windows_signature: release 1, never expires" ]] || fail "sign every platform: $(cat "$work/out")"
expect "verify of both platforms" 0 "" -- "$tool" verify "$site" --trusted-key "$public"

# A manifest a launcher would refuse is not signed, and neither is any other.
cp "$signature" "$work/signature.saved"
cp "$windows_signature" "$work/windows-signature.saved"
jq -c '.executable = "bin/none"' "$work/manifest.saved" >"$manifest"
expect "sign of a manifest a launcher refuses" 1 \
  "quellan-site: cannot sign for linux-x86_64: manifest has no file bin/none
quellan-site: nothing signed" -- "$tool" sign --out "$site" --signing-key "$key"
printf '{"version":' >"$manifest"
expect "sign of a manifest that does not parse" 1 \
  "quellan-site: $manifest does not parse: EOF while parsing a value at line 1 column 11
quellan-site: nothing signed" -- "$tool" sign --out "$site" --signing-key "$key"
cmp -s "$signature" "$work/signature.saved" && cmp -s "$windows_signature" "$work/windows-signature.saved" ||
  fail "a refused sign changed a signature"
[[ $(ls -A "$signatures") == "$(basename "$signature")" ]] || fail "a refused sign wrote a signature: $(ls -A "$signatures")"
cp "$work/manifest.saved" "$manifest"

# The site's lock, as for publish and gc.
exec 8>"$site/.quellan-site.lock"
flock -n 8 || fail "taking the site's lock"
expect "sign while the site is locked" 1 "quellan-site: another quellan-site publish, sign or gc is working on $site" \
  -- "$tool" sign --out "$site" --signing-key "$key"
exec 8>&-

# --- an unsigned publish (--unsigned over a signed site): the same bytes keep
# their signature, new ones have none
"$tool" sign --out "$site" --signing-key "$key" --platform linux-x86_64 >/dev/null || fail "sign"
cp "$signature" "$work/signature.saved"
run "$tool" publish --game "$game" --launcher "$launcher" --executable bin/game --version 1 --out "$site" --unsigned
[[ $status == 0 && ! -s $work/err ]] || fail "an unchanged unsigned republish: $status: $(cat "$work/err")"
cmp -s "$signature" "$work/signature.saved" || fail "a signature that still matches the manifest is kept"
expect "verify after an unchanged republish" 0 "" -- "$tool" verify "$site" --trusted-key "$public"

run "$tool" publish --game "$game" --launcher "$launcher" --executable bin/game --version 2 --out "$site" --unsigned
[[ $status == 0 && ! -s $work/err ]] || fail "an unsigned publish of a new release: $status: $(cat "$work/err")"
expect "verify of an unsigned new release" 1 "" -- "$tool" verify "$site" --trusted-key "$public"
[[ $(cat "$work/out") == "linux-x86_64: no signature file $(signature_of "$manifest")
1 problem found in $site" ]] || fail "the new release is unsigned: $(cat "$work/out")"
[[ -e $windows_signature ]] || fail "another platform's signature was removed"
expect "sign the new release" 0 "" -- "$tool" sign --out "$site" --signing-key "$key" --platform linux-x86_64 \
  --trust-unsigned --expires-in 30
first_signature=$signature
signature=$(signature_of "$manifest")
[[ $(field release) == 2 ]] || fail "the unsigned second release signs as number 2: $(cat "$signature")"
expect "verify of the signed new release" 0 "" -- "$tool" verify "$site" --trusted-key "$public"

# --- a manifest swapped in by whoever can write the site folder ---------------
cp "$manifest" "$work/manifest.saved"
jq -c '.version = "swapped"' "$work/manifest.saved" >"$manifest"
expect "sign of a swapped manifest" 1 \
  "quellan-site: linux-x86_64: the manifest has no valid signature by the signing key or a key given with --trusted-key; sign it as it is only with --trust-unsigned
quellan-site: nothing signed" -- "$tool" sign --out "$site" --signing-key "$key" --platform linux-x86_64
# Signed by a key the studio does not name: still not vouched for.
"$tool" sign --out "$site" --signing-key "$other_key" --platform linux-x86_64 --trust-unsigned --expires-in 1 \
  >/dev/null || fail "signing the swapped manifest with the other key"
cp "$(signature_of "$manifest")" "$work/swapped-signature.saved"
expect "sign of a swapped manifest signed by another key" 1 \
  "quellan-site: linux-x86_64: the manifest has no valid signature by the signing key or a key given with --trusted-key; sign it as it is only with --trust-unsigned
quellan-site: nothing signed" -- "$tool" sign --out "$site" --signing-key "$key" --platform linux-x86_64
cmp -s "$(signature_of "$manifest")" "$work/swapped-signature.saved" || fail "a refused sign replaced a signature"
rm "$(signature_of "$manifest")"
cp "$work/manifest.saved" "$manifest"

# --- an expired signature is renewed only with a new expiry --------------------
cp "$signature" "$work/signature.saved"
past=$(date -u -d '-2 days' +%Y-%m-%dT%H:%M:%SZ)
"$tool" sign --out "$site" --signing-key "$key" --platform linux-x86_64 --expires-in 1 >/dev/null || fail "sign"
# Made expired by re-signing its statement with an expiry in the past: the
# file is what the key would have signed two days ago.
statement=$(sed '/^signature: /d; s/^expires-at: .*/expires-at: '"$past"'/; s/^signed-at: .*/signed-at: '"$past"'/; s/^released-at: .*/released-at: '"$past"'/' "$signature")
printf '%s\n' "$statement" >"$work/statement"
{ cat "$work/statement"
  echo "signature: $(openssl pkeyutl -sign -inkey "$key" -rawin -in "$work/statement" | base64 -w0)"
} >"$signature"
expect "verify of the expired signature" 1 "" -- "$tool" verify "$site" --trusted-key "$public" --platform linux-x86_64
expect "renewing an expired signature without --expires-in" 1 \
  "quellan-site: linux-x86_64: its signature expired at $past; give --expires-in DAYS to renew it
quellan-site: nothing signed" -- "$tool" sign --out "$site" --signing-key "$key" --platform linux-x86_64
expect "renewing an expired signature" 0 "" -- "$tool" sign --out "$site" --signing-key "$key" --platform linux-x86_64 --expires-in 7
[[ $(field release) == 2 && $(field released-at) == "$past" ]] ||
  fail "renewing an expired signature keeps its release: $(cat "$signature")"
expect "verify of the renewed signature" 0 "" -- "$tool" verify "$site" --trusted-key "$public"
signature=$first_signature

# --- a publish stopped between its signature and its manifest -------------------
# A folder in the way of the manifest's temporary file stops the publish
# when it comes to write the manifest.
current=$(signature_of "$manifest")
cp "$manifest" "$work/manifest.saved"
mkdir "$manifest.part"
echo "release 3" >"$game/docs/release.txt"
run "$tool" publish --game "$game" --launcher "$launcher" --executable bin/game --version 3 \
  --out "$site" --signing-key "$key" --expires-in 30
rmdir "$manifest.part"
[[ $status == 1 && $(cat "$work/err") == "quellan-site: cannot write $manifest: Is a directory (os error 21)" ]] ||
  fail "a publish stopped at its manifest: $status: $(cat "$work/err")"
cmp -s "$manifest" "$work/manifest.saved" || fail "the stopped publish replaced the manifest"
expect "verify after a stopped publish" 0 "" -- "$tool" verify "$site" --trusted-key "$public"
stray=$(cd "$signatures" && ls | grep -vxF -e "$(basename "$current")" -e "$(basename "$signature")")
[[ $(wc -l <<<"$stray") == 1 && -n $stray ]] || fail "the stopped publish wrote its signature first: [$stray]"
[[ $(sed -n 's/^manifest-blake3: //p' "$signatures/$stray") == "${stray%.sig}" ]] ||
  fail "the stray signature is the one of the manifest never published"
# The previous release keeps its signature while gc keeps the release (two
# by default); the manifest never published keeps none.
expect "gc after a stopped publish" 0 "" -- "$tool" gc "$site"
[[ ! -e $signatures/$stray && -e $current ]] ||
  fail "gc removes the stray signature and keeps the current one: $(ls -A "$signatures")"
expect "gc --keep 1 after a stopped publish" 0 "" -- "$tool" gc "$site" --keep 1
[[ $(ls -A "$signatures") == "$(basename "$current")" ]] ||
  fail "gc --keep 1 keeps only the current manifest's signature: $(ls -A "$signatures")"
expect "verify after gc" 0 "" -- "$tool" verify "$site" --trusted-key "$public"
rm "$game/docs/release.txt"

# --- keys a publish or sign refuses, before the site is touched ------------------
listing() { (cd "$site" && find . -printf '%p %s %T@\n' | LC_ALL=C sort); }
before=$(listing)
cp "$key" "$work/keys/open.pem"
openssl genpkey -algorithm ed448 -out "$work/keys/ed448.pem" 2>/dev/null
printf 'not a key\n' >"$work/keys/text.pem"
chmod 600 "$work/keys/ed448.pem" "$work/keys/text.pem"
publish_signed() {  # KEYFILE
  "$tool" publish --game "$game" --launcher "$launcher" --executable bin/game --version 3 \
    --out "$site" --signing-key "$1" --expires-in 30
}
for mode in 640 604 660 644 606; do
  chmod "$mode" "$work/keys/open.pem"
  want="quellan-site: signing key $work/keys/open.pem is open to others (permissions 0$mode): a release key must be readable by its owner only; run chmod 600 $work/keys/open.pem"
  expect "publish with a key of mode $mode" 1 "$want" -- publish_signed "$work/keys/open.pem"
  expect "sign with a key of mode $mode" 1 "$want" -- "$tool" sign --out "$site" --signing-key "$work/keys/open.pem"
done
[[ $(listing) == "$before" ]] || fail "a refused key touched the site"
for bad in ed448 text; do
  expect "publish with a key that is $bad" 1 \
    "quellan-site: signing key $work/keys/$bad.pem: not an Ed25519 private key (PKCS#8 PEM)" \
    -- publish_signed "$work/keys/$bad.pem"
done
expect "publish with a missing key" 1 \
  "quellan-site: cannot read signing key $work/keys/none.pem: No such file or directory (os error 2)" \
  -- publish_signed "$work/keys/none.pem"
expect "publish with a folder for a key" 1 "quellan-site: signing key $work/keys is not a regular file" \
  -- publish_signed "$work/keys"
[[ $(listing) == "$before" ]] || fail "a refused key touched the site"
chmod 400 "$work/keys/open.pem"
expect "sign with a key only its owner can read" 0 "" -- "$tool" sign --out "$site" --signing-key "$work/keys/open.pem"

# --- bad options --------------------------------------------------------------
common=(--game "$game" --launcher "$launcher" --executable bin/game --out "$work/never")
expect "--expires-in without a key" 2 "quellan-site: --expires-in needs --signing-key
$publish_usage" -- "$tool" publish "${common[@]}" --expires-in 30
expect "--no-expiry without a key" 2 "quellan-site: --no-expiry needs --signing-key
$publish_usage" -- "$tool" publish "${common[@]}" --no-expiry
expect "publish with a key and no expiry" 2 \
  "quellan-site: publish --signing-key needs --expires-in DAYS, or --no-expiry for a signature that never expires
$publish_usage" -- "$tool" publish "${common[@]}" --signing-key "$key"
expect "publish with both expiry options" 2 "quellan-site: --expires-in and --no-expiry exclude each other
$publish_usage" -- "$tool" publish "${common[@]}" --signing-key "$key" --expires-in 30 --no-expiry
expect "sign with both expiry options" 2 "quellan-site: --expires-in and --no-expiry exclude each other
$sign_usage" -- "$tool" sign --out "$site" --signing-key "$key" --expires-in 30 --no-expiry
for days in 0 3651 -1 1.5 30d "" 99999999999999999999; do
  expect "publish --expires-in [$days]" 2 "quellan-site: --expires-in must be a whole number of days from 1 to 3650
$publish_usage" -- "$tool" publish "${common[@]}" --signing-key "$key" --expires-in "$days"
  expect "sign --expires-in [$days]" 2 "quellan-site: --expires-in must be a whole number of days from 1 to 3650
$sign_usage" -- "$tool" sign --out "$site" --signing-key "$key" --expires-in "$days"
done
[[ ! -e $work/never ]] || fail "a refused publish created the site"
expect "publish --expires-in 3650" 0 "" -- "$tool" publish "${common[@]}" --signing-key "$key" --expires-in 3650
expect "sign without a key" 2 "quellan-site: missing option --signing-key
$sign_usage" -- "$tool" sign --out "$site"
expect "sign without a site" 2 "quellan-site: missing option --out
$sign_usage" -- "$tool" sign --signing-key "$key"
expect "sign of an unknown platform" 2 "quellan-site: unknown platform win
$sign_usage" -- "$tool" sign --out "$site" --signing-key "$key" --platform win
expect "sign of a missing site" 1 "quellan-site: site $work/nowhere is not a directory" \
  -- "$tool" sign --out "$work/nowhere" --signing-key "$key"
mkdir "$work/empty-site"
expect "sign of a site without manifests" 1 "quellan-site: no manifest in $work/empty-site/download; nothing to sign" \
  -- "$tool" sign --out "$work/empty-site" --signing-key "$key"
expect "sign of a platform without a manifest" 1 \
  "quellan-site: cannot read $site/download/macos/manifest.json: No such file or directory (os error 2)
quellan-site: nothing signed" -- "$tool" sign --out "$site" --signing-key "$key" --platform macos

finish "quellan-site signing"
