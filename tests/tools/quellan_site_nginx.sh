#!/usr/bin/env bash
# docs/nginx-site.conf serves a published site as the launcher needs it:
# Debian's nginx, started here with private paths on a free loopback port,
# returns the manifest and the chunks byte for byte, with the types and
# caching headers the file promises, gzip only for the manifest, and
# nothing but manifests and chunks. Skips (status 77) when nginx is missing
# or cannot start.
# Usage: quellan_site_nginx.sh PATH_TO_QUELLAN_SITE PATH_TO_NGINX_SITE_CONF
set -uo pipefail
tool=$1
template=$2
work=$(mktemp -d)
nginx_pid=
cleanup() {
  [[ -n $nginx_pid ]] && kill -QUIT "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/site_test_lib.sh"

skip() {
  echo "SKIPPED: $*"
  exit 77
}
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[[ -x $nginx ]] || skip "nginx is not installed (scripts/deps test installs it)"

# nginx's workers run as an unprivileged user when it is started as root:
# the site must be readable to others, as it would be on a server.
chmod 755 "$work"
game=$work/game
site=$work/site
mkdir -p "$game/bin"
printf '#!/bin/sh\n' >"$game/bin/game"
seeded data 3000000 >"$game/data.pak"
seeded launcher 1000 >"$work/launcher"
"$tool" publish --game "$game" --launcher "$work/launcher" --executable bin/game --version 1 \
  --out "$site" >/dev/null || fail "publish"
manifest=download/linux-x86_64/manifest.json
: >"$site/download/chunks/$(stored_chunks "$site" | head -n 1).tmp-1-2"

prefix=$work/nginx
mkdir -p "$prefix/tmp"
write_config() {  # write_config PORT
  sed -e "s|@SITE_ROOT@|$site|" -e "s|@LISTEN@|127.0.0.1:$1|" "$template" >"$prefix/site.conf"
  cat >"$prefix/nginx.conf" <<CONF
worker_processes 2;
pid $prefix/nginx.pid;
error_log $prefix/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $prefix/tmp/body;
  proxy_temp_path $prefix/tmp/proxy;
  fastcgi_temp_path $prefix/tmp/fastcgi;
  uwsgi_temp_path $prefix/tmp/uwsgi;
  scgi_temp_path $prefix/tmp/scgi;
  include $prefix/site.conf;
}
CONF
}

# Start on a free port: a few random ones, in case one is taken.
url=
for _ in 1 2 3 4 5 6 7 8; do
  port=$((20000 + RANDOM % 40000))
  write_config "$port"
  : >"$prefix/error.log"
  "$nginx" -p "$prefix" -c "$prefix/nginx.conf" -e "$prefix/error.log" -g 'daemon off;' &
  nginx_pid=$!
  for _ in $(seq 1 100); do
    if ! kill -0 "$nginx_pid" 2>/dev/null; then
      wait "$nginx_pid" 2>/dev/null
      nginx_pid=
      break
    fi
    if [[ $(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/$manifest") == 200 ]]; then
      url=http://127.0.0.1:$port
      break
    fi
    sleep 0.05
  done
  [[ -n $url ]] && break
  [[ -n $nginx_pid ]] && { kill -QUIT "$nginx_pid"; wait "$nginx_pid" 2>/dev/null; nginx_pid=; }
  grep -q "Address already in use" "$prefix/error.log" || break
done
[[ -n $url ]] || skip "nginx did not start: $(cat "$prefix/error.log")"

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

for id in $(stored_chunks "$site"); do
  [[ $id == *.tmp-* ]] && continue
  get "/download/chunks/$id" -H 'Accept-Encoding: gzip'
  [[ $code == 200 ]] && cmp -s "$work/body" "$site/download/chunks/$id" || fail "chunk $id comes back changed ($code)"
  [[ -z $(header Content-Encoding) ]] || fail "chunk $id is sent with $(header Content-Encoding)"
  [[ $(header Content-Type) == application/octet-stream ]] || fail "chunk type: $(header Content-Type)"
  [[ $(header Cache-Control) == "public, max-age=31536000, immutable" ]] || fail "chunk caching: $(header Cache-Control)"
  [[ $(zstd -dc "$work/body" | "$tool" hash /dev/stdin) == "$id" ]] || fail "chunk $id decodes to its id"
done

# Nothing else is served.
temporary=$(cd "$site/download/chunks" && ls | grep '\.tmp-')
missing=$(printf '%064d' 0)
for path in "/download/chunks/$temporary" "/.quellan-site.lock" "/download/chunks/" "/" \
  "/download/chunks/$missing" "/download/../../etc/passwd"; do
  get "$path"
  [[ $code == 404 || $code == 400 ]] || fail "$path: status $code"
  [[ -z $(header Cache-Control) ]] || fail "$path: a failure must not be cached ($(header Cache-Control))"
done

finish "quellan-site behind nginx"
