# Bash helpers for tests and scripts that need a private X display.
# Source it, then:
#   xvfb_start            starts Xvfb on a free display and exports DISPLAY;
#                         returns 1 (with the reason in XVFB_ERROR) if it cannot
#   xvfb_stop             stops it (call it from the caller's EXIT trap)
#   wait_for_window NAME  prints the id of the visible window titled NAME
#   screenshot ID FILE    saves the window once it shows more than one colour

XVFB_PID=""
XVFB_DIR=""
XVFB_ERROR=""

xvfb_start() {
  command -v Xvfb >/dev/null || { XVFB_ERROR="Xvfb is not installed"; return 1; }
  XVFB_DIR=$(mktemp -d)
  # -displayfd: Xvfb picks a free display itself and writes its number once
  # it accepts connections, so parallel tests never race for a number.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset \
    3>"$XVFB_DIR/display" 2>"$XVFB_DIR/log" &
  XVFB_PID=$!
  local tries=0
  until [[ -s "$XVFB_DIR/display" ]]; do
    if ! kill -0 "$XVFB_PID" 2>/dev/null || (( ++tries > 200 )); then
      XVFB_ERROR="Xvfb did not start: $(tail -n 3 "$XVFB_DIR/log" | tr '\n' ' ')"
      xvfb_stop
      return 1
    fi
    sleep 0.1
  done
  export DISPLAY=":$(head -n 1 "$XVFB_DIR/display")"
}

xvfb_stop() {
  if [[ -n "$XVFB_PID" ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
  [[ -n "$XVFB_DIR" ]] && rm -rf "$XVFB_DIR"
  XVFB_DIR=""
}

wait_for_window() {
  timeout 30 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}

screenshot() {
  local id=$1 file=$2 tries=0
  while (( tries++ < 50 )); do
    import -window "$id" "$file" 2>/dev/null || true
    if [[ -s "$file" ]] && (( $(convert "$file" -format '%k' info:) > 1 )); then
      return 0
    fi
    sleep 0.2
  done
  return 1
}
