#!/usr/bin/env bash
# quellan-site serve from outside: it prints the URL it serves, answers GET
# and HEAD for a site's published files byte for byte and for nothing else
# in the site folder, refuses paths that leave the site, still answers while
# many clients trickle their headers, stops cleanly on SIGTERM and SIGINT,
# and reports bad input.
# Usage: quellan_site_serve.sh PATH_TO_QUELLAN_SITE
set -uo pipefail
tool=$1
work=$(mktemp -d)
server=
trickler=
cleanup() {
  [[ -n $server ]] && kill -KILL "$server" 2>/dev/null
  [[ -n $trickler ]] && kill "$trickler" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/site_test_lib.sh"

# The publisher's files are readable by others, as a web server needs them.
umask 022
game=$work/game
site=$work/site
mkdir -p "$game/bin"
printf '#!/bin/sh\n' >"$game/bin/game"
seeded data 2000000 >"$game/data.pak"
seeded launcher 1000 >"$work/launcher"
"$tool" keygen --out "$work/release.pem" >/dev/null || fail "keygen"
"$tool" publish --game "$game" --launcher "$work/launcher" --executable bin/game --version 1 \
  --out "$site" --signing-key "$work/release.pem" --expires-in 30 >/dev/null || fail "publish"
echo "outside the site" >"$work/secret"
ln -s "$work/secret" "$site/escape"
# What a site folder holds besides the published files.
(umask 077 && echo "private key" >"$site/release.key")
echo "dot" >"$site/.hidden"
mkdir -p "$site/download/linux-x86_64/releases"
cp "$site/download/linux-x86_64/manifest.json" "$site/download/linux-x86_64/releases/1.json"

# start_server ARGS...: starts `quellan-site serve ARGS` and sets $server and
# $url from the line it prints.
start_server() {
  rm -f "$work/url"
  "$tool" serve "$@" >"$work/url" 2>"$work/serve-err" &
  server=$!
  url=
  for _ in $(seq 1 100); do
    url=$(head -n 1 "$work/url" 2>/dev/null)
    [[ -n $url ]] && return 0
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  fail "serve printed no URL: $(cat "$work/serve-err")"
  return 1
}

# stop_server SIGNAL: sends it and expects a clean end with status 0 within
# a few seconds.
stop_server() {
  kill "-$1" "$server"
  local code=0
  for _ in $(seq 1 100); do
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$server" 2>/dev/null && { fail "serve did not stop on SIG$1"; kill -KILL "$server"; }
  wait "$server" || code=$?
  [[ $code == 0 ]] || fail "serve after SIG$1: exit status $code: $(cat "$work/serve-err")"
  server=
}

# status_of PATH [CURL OPTIONS...]: the HTTP status of a GET, the body in $work/body.
status_of() {
  local path=$1
  shift
  curl -s --path-as-is -o "$work/body" -w '%{http_code}' "$@" "$url$path"
}

if start_server "$site" --port 0; then
  [[ $url =~ ^http://127\.0\.0\.1:[0-9]+$ && $url != *:0 ]] || fail "the URL names the port chosen: [$url]"

  manifest=download/linux-x86_64/manifest.json
  [[ $(status_of "/$manifest") == 200 ]] || fail "GET of the manifest"
  cmp -s "$work/body" "$site/$manifest" || fail "the manifest comes back changed"
  [[ $(status_of "/$manifest" --compressed) == 200 ]] && cmp -s "$work/body" "$site/$manifest" ||
    fail "the manifest with gzip accepted"
  for id in $(stored_chunks "$site"); do
    [[ $(status_of "/download/chunks/$id") == 200 ]] || fail "GET of chunk $id"
    cmp -s "$work/body" "$site/download/chunks/$id" || fail "chunk $id comes back changed"
  done
  headers=$(curl -s -I "$url/$manifest" | tr -d '\r')
  grep -qx "Content-Type: application/json" <<<"$headers" || fail "manifest type: $headers"
  grep -qx "Content-Length: $(stat -c %s "$site/$manifest")" <<<"$headers" || fail "HEAD length: $headers"
  signature=$(signature_of "$site/$manifest")
  signature=${signature#"$site"/}
  [[ $(status_of "/$signature") == 200 ]] && cmp -s "$work/body" "$site/$signature" ||
    fail "the manifest's signature comes back changed"
  [[ $(curl -s -o /dev/null -w '%{content_type}' "$url/$signature") == "text/plain; charset=utf-8" ]] ||
    fail "the signature is served as UTF-8 text"
  id=$(stored_chunks "$site" | head -n 1)
  [[ $(curl -s -o /dev/null -w '%{content_type}' "$url/download/chunks/$id") == application/octet-stream ]] ||
    fail "a chunk is served as application/octet-stream"

  # Paths that try to leave the site, raw and percent-encoded.
  for path in "/../secret" "/download/../../secret" "/%2e%2e/secret" "/download/%2E%2E/%2e%2e/secret" \
    "/download/..%2f..%2fsecret"; do
    code=$(status_of "$path")
    [[ $code == 400 || $code == 404 ]] || fail "$path: status $code"
    ! grep -q "outside the site" "$work/body" || fail "$path served a file outside the site"
  done
  [[ $(status_of "/escape") == 404 ]] || fail "a link out of the site is not followed"
  [[ $(status_of "/download/chunks/missing") == 404 ]] || fail "a missing file"
  [[ $(status_of "/") == 404 ]] || fail "no directory listing"
  # Only what a launcher reads is served, and of that only what others may
  # read.
  private_chunk=$site/download/chunks/$(printf '%064d' 0)
  cp "$site/download/chunks/$id" "$private_chunk"
  chmod 600 "$private_chunk"
  for path in /release.key /.hidden /.quellan-site.lock /download/linux-x86_64/releases/1.json \
    "/download/chunks/${private_chunk##*/}"; do
    [[ $(status_of "$path") == 404 ]] || fail "$path is not served"
  done

  # 40 clients each sending a header line every 2 s, never ending their
  # request: a GET is still answered, long before the 20 s given up on.
  (
    trap 'exit 0' TERM
    fds=()
    for _ in $(seq 1 40); do
      exec {fd}<>"/dev/tcp/127.0.0.1/${url##*:}" || exit 1
      printf 'GET /%s HTTP/1.1\r\nHost: x\r\n' "$manifest" >&"$fd"
      fds+=("$fd")
    done
    touch "$work/trickling"
    while :; do
      sleep 2 &
      wait $!
      for fd in "${fds[@]}"; do printf 'X-Slow: 1\r\n' >&"$fd" 2>/dev/null; done
    done
  ) &
  trickler=$!
  for _ in $(seq 1 100); do [[ -e $work/trickling ]] && break; sleep 0.05; done
  [[ -e $work/trickling ]] || fail "the slow clients could not connect"
  sleep 0.5
  [[ $(status_of "/$manifest" --max-time 20) == 200 ]] && cmp -s "$work/body" "$site/$manifest" ||
    fail "a GET while 40 clients trickle their headers"
  kill "$trickler" 2>/dev/null
  wait "$trickler"
  trickler=

  # A second server cannot take the same port.
  port=${url##*:}
  expect "a port in use" 1 "quellan-site: cannot listen on 127.0.0.1 port $port: Address already in use" \
    -- timeout 10 "$tool" serve "$site" --port "$port"
  stop_server TERM
fi

# IPv6 loopback, where the machine has it.
if grep -qs '^0\{31\}1 ' /proc/net/if_inet6 && start_server "$site" --port 0 --bind ::1; then
  [[ $url =~ ^http://\[::1\]:[0-9]+$ ]] || fail "an IPv6 URL: [$url]"
  [[ $(status_of "/download/linux-x86_64/manifest.json") == 200 ]] || fail "GET over IPv6"
  stop_server INT
fi

usage="usage: quellan-site serve SITE [--port N] [--bind ADDR]"
expect "serve without a site" 2 "$usage" -- "$tool" serve
expect "serve of a missing site" 1 "quellan-site: site $work/nowhere is not a directory" \
  -- "$tool" serve "$work/nowhere"
expect "serve on a port out of range" 2 "quellan-site: --port must be a whole number from 0 to 65535
$usage" -- "$tool" serve "$site" --port 65536
expect "serve on an address it cannot have" 1 "quellan-site: cannot listen on 192.0.2.1 port 0: Cannot assign requested address" \
  -- timeout 10 "$tool" serve "$site" --port 0 --bind 192.0.2.1

finish "quellan-site serve"
