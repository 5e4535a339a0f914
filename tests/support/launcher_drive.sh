# Bash helpers for driving the launcher's real window against a local test
# site, for the play-loop test and scripts/screenshots. Source
# tests/support/xvfb.sh first, set SERVE_TEST_SITE to the serve_test_site
# program, then:
#   serve_site ROOT LOG [DELAY_MS]  serves ROOT on 127.0.0.1; sets SERVED_PORT
#                                   (stop_sites, from the caller's EXIT trap,
#                                   stops every server started)
#   seeded_file FILE SIZE SEED      writes SIZE pseudo-random bytes, the same
#                                   for the same SEED on every machine
#   colour_box FILE COLOUR          "W H X Y" of the box around the pixels of
#                                   exactly COLOUR, nothing when there are none
#   colour_pixels FILE COLOUR       how many pixels are close to COLOUR
#   click_window ID X Y             a primary click at X Y inside window ID
#   pointer_away                    moves the pointer off every window
#   process_alive PID               true while PID runs (a zombie has ended)
#   poll SECONDS COMMAND...         runs COMMAND every 0.2 s until it succeeds;
#                                   fails when SECONDS have passed

# Colours of the launcher's dark theme, as the window shows them on its
# panel: an idle button (the "Play" and "Retry" fill), the error text, and
# the filled part of the progress bar.
BUTTON_COLOUR="srgb(35,69,109)"
ERROR_COLOUR="srgb(255,89,89)"
BAR_COLOUR="srgb(230,179,0)"

SERVED_PORT=""
SITE_PIDS=()

serve_site() {
  local root=$1 log=$2 delay=${3:-0}
  local port_file
  port_file=$(mktemp)
  mkdir -p "$root"
  "$SERVE_TEST_SITE" "$root" "$delay" >"$port_file" 2>"$log" &
  local pid=$!
  SITE_PIDS+=("$pid")
  # The port is printed once the socket listens.
  if ! poll 30 test -s "$port_file"; then
    rm -f "$port_file"
    echo "serve_test_site did not start: $(cat "$log")" >&2
    return 1
  fi
  SERVED_PORT=$(head -n 1 "$port_file")
  rm -f "$port_file"
}

stop_sites() {
  local pid
  for pid in "${SITE_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  SITE_PIDS=()
}

seeded_file() {
  local file=$1 size=$2 seed=$3
  # AES in counter mode over zeros with a fixed key: a deterministic stream.
  # head closes the pipe early, which openssl may report: only the size counts.
  openssl enc -aes-128-ctr -nosalt -pbkdf2 -pass "pass:$seed" </dev/zero 2>/dev/null |
    head -c "$size" >"$file" || true
  [[ $(stat -c %s "$file") -eq $size ]]
}

colour_box() {
  local box
  # Pixels of the colour white, the rest black: the trim box is theirs.
  box=$(convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%@' info: 2>/dev/null) ||
    return 1
  local w h x y
  IFS='x+' read -r w h x y <<<"$box"
  (( w > 0 && h > 0 )) && echo "$w $h $x $y"
  return 0
}

colour_pixels() {
  # Text is antialiased: its edges blend into the panel, so allow some distance.
  convert "$1" -fuzz 12% -fill black +opaque "$2" -fill white -opaque "$2" \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}

click_window() {
  xdotool mousemove --sync --window "$1" "$2" "$3" click 1
}

pointer_away() {
  # The screen's far corner: no window of the tests reaches it.
  xdotool mousemove --sync 1279 799
}

process_alive() {
  [[ -r /proc/$1/stat ]] || return 1
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d ' ' -f 1)
  [[ -n "$state" && "$state" != Z ]]
}

poll() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    (( SECONDS < deadline )) || return 1
    sleep 0.2
  done
}
