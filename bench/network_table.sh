# The network table of bench/compare, sourced by it: a fresh install and a 1%
# update of a 200 MiB incompressible game through quellan-linksim (the link
# simulator of tests/linksim) at a few link shapes, each next to its ceiling
# on the same run: one curl of a 200 MiB file through the same simulator.
# Throughput is the bytes the simulator delivered to the client over the
# wall time of the run; the ratio is the launcher's throughput over curl's.
# Expects compare's helpers (seeded, timed, quellan_update, median, say, die
# and the rest) and its variables (root, build, work, runs, update,
# site_tool); sets network_section, the table and its notes in Markdown.

source "$root/tests/linksim/linksim_lib.sh"
linksim=$build/tests/quellan-linksim
# RATE_MBIT:RTT_MS of each shape; 85% of the rate is the launcher's target
# at the 200 Mbit/s shapes.
network_shapes=(200:100 200:300 1000:50)
network_target=0.85
network_game_mib=${COMPARE_NETWORK_MIB:-200}

mbit() { awk -v b="$1" -v ns="$2" 'BEGIN { printf "%.1f", b * 8e3 / ns }'; }  # BYTES NS
# Every run's Mbit/s, in the order they ran.
runs_mbit() {  # BYTES_ARRAY NS_ARRAY (names)
  local -n bytes=$1 ns=$2
  local i
  for i in "${!bytes[@]}"; do printf '%s ' "$(mbit "${bytes[i]}" "${ns[i]}")"; done
}
# Every run's ratio of two throughputs, unrounded, one a line.
throughput_ratios() {  # BYTES_A NS_A BYTES_B NS_B (names)
  local -n a_bytes=$1 a_ns=$2 b_bytes=$3 b_ns=$4
  local i
  for i in "${!a_bytes[@]}"; do
    awk -v ab="${a_bytes[i]}" -v an="${a_ns[i]}" -v bb="${b_bytes[i]}" -v bn="${b_ns[i]}" \
      'BEGIN { printf "%.6f\n", (ab / an) / (bb / bn) }'
  done
}

# Every run's throughput as a share of the link rate, unrounded, one a line.
link_shares() {  # BYTES NS (names) RATE_MBIT
  local -n bytes=$1 ns=$2
  local i
  for i in "${!bytes[@]}"; do
    awk -v b="${bytes[i]}" -v n="${ns[i]}" -v r="$3" 'BEGIN { printf "%.6f\n", b * 8e3 / n / r }'
  done
}

make_network_game() {  # DIR: four incompressible packs of a quarter each
  local i
  mkdir -p "$1/bin" "$1/paks"
  printf '#!/bin/sh\necho "game started with: $*"\n' >"$1/bin/game"
  chmod +x "$1/bin/game"
  for i in 0 1 2 3; do seeded "net-pak-$i" "$(mib $((network_game_mib / 4)))" >"$1/paks/pak-$i.pak"; done
}
# The 1% change: 1 MiB inserted in the middle of one pack, 1 MiB appended to another.
make_network_change() {  # OLD NEW
  local half
  cp -al "$1" "$2"
  half=$(($(stat -c %s "$1/paks/pak-1.pak") / 2))
  rm "$2/paks/pak-1.pak" "$2/paks/pak-2.pak"
  { head -c "$half" "$1/paks/pak-1.pak"; seeded net-inserted "$(mib 1)"; tail -c +"$((half + 1))" "$1/paks/pak-1.pak"; } \
    >"$2/paks/pak-1.pak"
  { cat "$1/paks/pak-2.pak"; seeded net-appended "$(mib 1)"; } >"$2/paks/pak-2.pak"
}

# through_link SERVER_URL RATE RTT COMMAND...: runs COMMAND (which reaches
# the server as $linksim_url) timed, through a simulator started for it on
# network_port; sets elapsed_ns and link_bytes, what it delivered to the client.
network_port=0
network_pids=()
stop_network_servers() {
  local pid
  linksim_stop
  for pid in "${network_pids[@]}"; do nginx_stop "$pid"; done
  network_pids=()
}
through_link() {
  local server=$1 rate=$2 rtt=$3
  shift 3
  linksim_start "$linksim" "$work/linksim.out" "$server" --listen "127.0.0.1:$network_port" \
    --rate-mbit "$rate" --rtt-ms "$rtt" || die "quellan-linksim did not start"
  network_port=${linksim_url##*:}  # the same port every time: quellan-update keys an install by it
  timed "$@"
  linksim_stop
  link_bytes=$(linksim_total "bytes to clients" "$work/linksim.out")
}
update_through_link() { quellan_update "$1" "$linksim_url"; }
# The ceiling's file sits in the chunk store under a name no manifest lists,
# so nginx serves it as it serves chunks.
ceiling_path=download/chunks/$(printf 'network ceiling' | sha256sum | cut -c1-64)
curl_through_link() { curl -sS --fail -o /dev/null "$linksim_url/$ceiling_path"; }

run_network_table() {
  [[ -x $linksim ]] || die "no quellan-linksim in $build/tests"
  local net=$work/network shape rate rtt run
  say "network: generating a $network_game_mib MiB incompressible game and its 1% change"
  mkdir -p "$net"
  make_network_game "$net/v1"
  make_network_change "$net/v1" "$net/v2"
  "$site_tool" publish --game "$net/v1" --launcher "$update" --executable bin/game --version 1 \
    --out "$net/site-1" >/dev/null
  cp -a "$net/site-1" "$net/site-2"
  "$site_tool" publish --game "$net/v2" --launcher "$update" --executable bin/game --version 2 \
    --out "$net/site-2" >/dev/null
  seeded net-ceiling "$(mib "$network_game_mib")" >"$net/site-1/$ceiling_path"
  local url_1 url_2 net_data=$net/data
  nginx_start "$net/nginx-1" "$root/docs/nginx-site.conf" "$net/site-1" 4 || die "$nginx_error"
  network_pids+=("$nginx_pid") url_1=$nginx_url
  nginx_start "$net/nginx-2" "$root/docs/nginx-site.conf" "$net/site-2" 4 || die "$nginx_error"
  network_pids+=("$nginx_pid") url_2=$nginx_url

  local rows=""
  for shape in "${network_shapes[@]}"; do
    rate=${shape%:*} rtt=${shape#*:}
    local fresh_ns=() fresh_b=() ceil_ns=() ceil_b=() upd_ns=() upd_b=()
    for ((run = 1; run <= runs; run++)); do
      say "network: $rate Mbit/s, $rtt ms round trip, run $run of $runs"
      rm -rf "$net_data"
      through_link "$url_1" "$rate" "$rtt" update_through_link "$net_data"
      fresh_ns+=("$elapsed_ns") fresh_b+=("$link_bytes")
      through_link "$url_1" "$rate" "$rtt" curl_through_link
      ceil_ns+=("$elapsed_ns") ceil_b+=("$link_bytes")
      through_link "$url_2" "$rate" "$rtt" update_through_link "$net_data"  # release 1 to 2
      upd_ns+=("$elapsed_ns") upd_b+=("$link_bytes")
    done
    same_tree "$net/v2" "$(dirname "$(dirname "$(cat "$work/update.out")")")"  # it printed GAME/bin/game
    local fresh_r=($(throughput_ratios fresh_b fresh_ns ceil_b ceil_ns))
    local upd_r=($(throughput_ratios upd_b upd_ns ceil_b ceil_ns))
    local fresh_link=($(link_shares fresh_b fresh_ns "$rate"))
    local m_fresh_r m_upd_r m_link verdict="—"
    m_fresh_r=$(median "${fresh_r[@]}") m_upd_r=$(median "${upd_r[@]}") m_link=$(median "${fresh_link[@]}")
    if ((rate == 200)); then
      verdict=$(awk -v r="$m_link" -v t="$network_target" 'BEGIN { print (r >= t ? "met" : "missed") }')
    fi
    local link="$rate Mbit/s, $rtt ms"
    rows+="| $link | fresh install | $(runs_text "${fresh_ns[@]}")| $(mib_text "$(median "${fresh_b[@]}")") MiB | $(runs_mbit fresh_b fresh_ns)| $(runs_mbit ceil_b ceil_ns)| $(ratios_text "${fresh_r[@]}") (median $(ratio "$m_fresh_r" 1)) | $(ratio "$m_link" 1) | $verdict |"$'\n'
    rows+="| $link | 1% update | $(runs_text "${upd_ns[@]}")| $(mib_text "$(median "${upd_b[@]}")") MiB | $(runs_mbit upd_b upd_ns)| (the same) | $(ratios_text "${upd_r[@]}") (median $(ratio "$m_upd_r" 1)) | | |"$'\n'
  done
  stop_network_servers
  rm -rf "$net"

  network_section="## Over a simulated network

A fresh install and the 1% update (1 MiB inserted in the middle of a pack, 1 MiB
appended to another) of a $network_game_mib MiB incompressible game (four packs), from nginx
through \`quellan-linksim\` (tests/linksim): per direction one bottleneck of the rate,
shared by all connections, then half the round trip of delay as latency; a new
connection waits one round trip before its first bytes cross (its handshake). The
ceiling is \`curl\` of one $network_game_mib MiB file through the same simulator, in the same
run. Throughput is the bytes the simulator delivered to the client (response heads
included) over the run's wall time, process start to end; the ratio is the launcher's
over curl's, run by run. The target, the fresh install at 200 Mbit/s at ≥ $network_target of the link
rate, is judged on the median. $runs runs of each; every run in the order they ran.
The simulator splits each TCP connection in two on loopback: it models the rate, the
latency and the handshake's round trip, not slow start, losses or a receive window
short of the path's bandwidth-delay product, so these figures are an upper bound of
what a player's line gives.

| Link | quellan-update | Time, s | Bytes on the wire (median) | Mbit/s | Ceiling, curl, Mbit/s | Ratio to the ceiling | Share of the link rate (median) | ≥ $network_target of the link rate |
|---|---|---|---|---|---|---|---|---|
$rows"
}
