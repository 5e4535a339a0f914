#!/usr/bin/env bash
# docs/nginx-site.conf serves a published site as the launcher needs it:
# Debian's nginx, started here with private paths on a free loopback port,
# returns the manifest, its signature and the chunks byte for byte, with the
# types and caching headers the file promises, gzip only for the manifest and
# its signature, and nothing but manifests, signatures and chunks. Skips (status 77) when nginx is missing
# or cannot start.
# Usage: quellan_site_nginx.sh PATH_TO_QUELLAN_SITE PATH_TO_NGINX_SITE_CONF
set -uo pipefail
tool=$1
template=$2
work=$(mktemp -d)
nginx_pid=
cleanup() {
  nginx_stop "$nginx_pid"
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/site_test_lib.sh"
source "$(dirname "$0")/nginx_lib.sh"

skip() {
  echo "SKIPPED: $*"
  exit 77
}
[[ -x $(nginx_binary) ]] || skip "nginx is not installed (scripts/deps test installs it)"

# nginx's workers run as an unprivileged user when it is started as root:
# the site must be readable to others, as it would be on a server.
chmod 755 "$work"
game=$work/game
site=$work/site
mkdir -p "$game/bin"
printf '#!/bin/sh\n' >"$game/bin/game"
seeded data 3000000 >"$game/data.pak"
seeded launcher 1000 >"$work/launcher"
"$tool" keygen --out "$work/release.pem" >/dev/null || fail "keygen"
"$tool" publish --game "$game" --launcher "$work/launcher" --executable bin/game --version 1 \
  --out "$site" --signing-key "$work/release.pem" --expires-in 30 >/dev/null || fail "publish"
manifest=download/linux-x86_64/manifest.json
: >"$site/download/chunks/$(stored_chunks "$site" | head -n 1).part"

nginx_start "$work/nginx" "$template" "$site" || skip "$nginx_error"
url=$nginx_url

# get PATH [CURL OPTIONS...]: status in $code, headers in $work/headers, body in $work/body.
get() {
  local path=$1
  shift
  code=$(curl -s --path-as-is -D "$work/headers" -o "$work/body" -w '%{http_code}' "$@" "$url$path")
  tr -d '\r' <"$work/headers" >"$work/headers.txt"
}
header() { sed -n "s/^$1: //Ip" "$work/headers.txt"; }

get "/$manifest"
[[ $code == 200 ]] && cmp -s "$work/body" "$site/$manifest" || fail "the manifest comes back changed ($code)"
[[ $(header Content-Type) == application/json ]] || fail "manifest type: $(header Content-Type)"
[[ $(header Cache-Control) == no-cache ]] || fail "manifest caching: $(header Cache-Control)"
get "/$manifest" -H 'Accept-Encoding: gzip'
[[ $(header Content-Encoding) == gzip ]] || fail "the manifest is sent gzipped when asked"
gunzip -c "$work/body" | cmp -s - "$site/$manifest" || fail "the gzipped manifest decodes to the manifest"

# The signature is named by its manifest's hash, but `sign` renews it in
# place: the manifest's rules.
signature=$(signature_of "$site/$manifest")
signature=${signature#"$site"/}
[[ $signature =~ ^download/linux-x86_64/signatures/[0-9a-f]{64}\.sig$ ]] || fail "signature path: $signature"
get "/$signature"
[[ $code == 200 ]] && cmp -s "$work/body" "$site/$signature" || fail "the signature comes back changed ($code)"
[[ $(header Content-Type) == "text/plain; charset=utf-8" ]] || fail "signature type: $(header Content-Type)"
[[ $(header Cache-Control) == no-cache ]] || fail "signature caching: $(header Cache-Control)"
get "/$signature" -H 'Accept-Encoding: gzip'
[[ $(header Content-Encoding) == gzip ]] || fail "the signature is sent gzipped when asked"
gunzip -c "$work/body" | cmp -s - "$site/$signature" || fail "the gzipped signature decodes to the signature"

for id in $(stored_chunks "$site"); do
  [[ $id == *.part ]] && continue
  get "/download/chunks/$id" -H 'Accept-Encoding: gzip'
  [[ $code == 200 ]] && cmp -s "$work/body" "$site/download/chunks/$id" || fail "chunk $id comes back changed ($code)"
  [[ -z $(header Content-Encoding) ]] || fail "chunk $id is sent with $(header Content-Encoding)"
  [[ $(header Content-Type) == application/octet-stream ]] || fail "chunk type: $(header Content-Type)"
  [[ $(header Cache-Control) == "public, max-age=31536000, immutable" ]] || fail "chunk caching: $(header Cache-Control)"
  [[ $(zstd -dc "$work/body" | "$tool" hash /dev/stdin) == "$id" ]] || fail "chunk $id decodes to its id"
done

# Nothing else is served.
temporary=$(cd "$site/download/chunks" && ls | grep '\.part$')
missing=$(printf '%064d' 0)
: >"$site/$signature.part"
signatures=$(dirname "$signature")
upper=$(basename "$signature" | tr a-f A-F)
cp "$site/$signature" "$site/$signatures/$upper"
cp "$site/$signature" "$site/$signatures/notes.sig"
cp "$site/$signature" "$site/$manifest.sig"
for path in "/download/chunks/$temporary" "/.quellan-site.lock" "/download/chunks/" "/" "/$signature.part" \
  "/$signatures/" "/$signatures/$upper" "/$signatures/notes.sig" "/$manifest.sig" \
  "/download/chunks/$missing" "/download/../../etc/passwd"; do
  get "$path"
  [[ $code == 404 || $code == 400 ]] || fail "$path: status $code"
  [[ -z $(header Cache-Control) ]] || fail "$path: a failure must not be cached ($(header Cache-Control))"
done

finish "quellan-site behind nginx"
