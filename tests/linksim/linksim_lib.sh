# Starts and stops quellan-linksim for the link tests and bench/compare.
# Source it, then:
#   linksim_start LINKSIM OUT_FILE FORWARD_URL [OPTION...]
#     relays a free loopback port to FORWARD_URL's host and port (http://IP:PORT)
#     with the options given (--rtt-ms N, --rate-mbit N, --reset-every N);
#     its standard output goes to OUT_FILE. Sets linksim_pid and linksim_url
#     (http://127.0.0.1:PORT) and returns 0; otherwise returns 1.
#   linksim_stop: ends it; OUT_FILE's last line then holds its totals.
#   linksim_total NAME OUT_FILE: one of the totals ("bytes to clients",
#     "to server", "connections", "requests", "resets").

linksim_start() {
  local binary=$1 out=$2 forward=${3#http://}
  shift 3
  linksim_pid= linksim_url=
  "$binary" --listen 127.0.0.1:0 --forward "$forward" "$@" >"$out" &
  linksim_pid=$!
  local port _
  for _ in $(seq 1 100); do
    port=$(sed -n 's/^listening on 127.0.0.1://p' "$out")
    [[ -n $port ]] && { linksim_url=http://127.0.0.1:$port; return 0; }
    kill -0 "$linksim_pid" 2>/dev/null || break
    sleep 0.02
  done
  linksim_stop
  return 1
}

linksim_stop() {
  [[ -n ${linksim_pid:-} ]] || return 0
  kill -TERM "$linksim_pid" 2>/dev/null
  wait "$linksim_pid" 2>/dev/null
  linksim_pid=
  return 0
}

linksim_total() {
  tail -n 1 "$2" | tr ',' '\n' | sed -n "s/^ *$1 \([0-9]*\)$/\1/p"
}
