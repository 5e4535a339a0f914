# Starts Debian's nginx with private paths on a free loopback port, serving
# one server block. Shared by the nginx script tests and bench/compare.
# Source it, then:
#   nginx_start PREFIX TEMPLATE ROOT [WORKERS]
#     TEMPLATE is a server block with the placeholders @SITE_ROOT@ (ROOT) and
#     @LISTEN@ (filled in here), such as docs/nginx-site.conf. PREFIX is an
#     empty scratch directory for the configuration, logs and temporary files.
#     Every request is logged to PREFIX/access.log as one line
#     "URI STATUS BODY_BYTES_SENT"; the log is empty when nginx_start returns.
#     NGINX_PORT, when set, is the only port tried (443 in a network namespace
#     of the test's own, say).
#     On success sets nginx_pid and nginx_url (http://127.0.0.1:PORT) and
#     returns 0; otherwise sets nginx_error and returns 1.
#   nginx_stop PID: a graceful stop, waiting for the process to end.
# nginx's workers run as an unprivileged user when it is started as root:
# ROOT and its parents must be readable to others, as on a server.

nginx_binary() {
  command -v nginx 2>/dev/null || echo /usr/sbin/nginx
}

nginx_write_config() {  # PREFIX TEMPLATE ROOT WORKERS PORT
  local prefix=$1 template=$2 root=$3 workers=$4 port=$5
  sed -e "s|@SITE_ROOT@|$root|" -e "s|@LISTEN@|127.0.0.1:$port|" "$template" >"$prefix/site.conf"
  cat >"$prefix/nginx.conf" <<CONF
worker_processes $workers;
pid $prefix/nginx.pid;
error_log $prefix/error.log;
events { worker_connections 256; }
http {
  log_format quellan_bytes '\$request_uri \$status \$body_bytes_sent';
  access_log $prefix/access.log quellan_bytes;
  client_body_temp_path $prefix/tmp/body;
  proxy_temp_path $prefix/tmp/proxy;
  fastcgi_temp_path $prefix/tmp/fastcgi;
  uwsgi_temp_path $prefix/tmp/uwsgi;
  scgi_temp_path $prefix/tmp/scgi;
  include $prefix/site.conf;
}
CONF
}

nginx_start() {
  local prefix=$1 template=$2 root=$3 workers=${4:-2}
  local nginx port pid code
  nginx=$(nginx_binary)
  nginx_pid= nginx_url= nginx_error=
  if [[ ! -x $nginx ]]; then
    nginx_error="nginx is not installed"
    return 1
  fi
  mkdir -p "$prefix/tmp"
  # A few random ports, in case one is taken.
  for _ in 1 2 3 4 5 6 7 8; do
    port=${NGINX_PORT:-$((20000 + RANDOM % 40000))}
    nginx_write_config "$prefix" "$template" "$root" "$workers" "$port"
    : >"$prefix/error.log"
    "$nginx" -p "$prefix" -c "$prefix/nginx.conf" -e "$prefix/error.log" -g 'daemon off;' &
    pid=$!
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      # Any answer will do (the root is usually a 404): nginx is listening.
      code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/" 2>/dev/null)
      [[ $code != 000 ]] && break
      sleep 0.05
    done
    # Another server may have answered on a port nginx failed to bind.
    if kill -0 "$pid" 2>/dev/null && ! grep -q "Address already in use" "$prefix/error.log" &&
      [[ $code != 000 ]]; then
      nginx_pid=$pid
      nginx_url=http://127.0.0.1:$port
      : >"$prefix/access.log"
      return 0
    fi
    nginx_stop "$pid"
    grep -q "Address already in use" "$prefix/error.log" || break
  done
  nginx_error="nginx did not start: $(cat "$prefix/error.log")"
  return 1
}

nginx_stop() {
  [[ -n $1 ]] || return 0
  kill -QUIT "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  return 0
}
