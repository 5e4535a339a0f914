#!/usr/bin/env bash
# Without any display the launcher cannot open its window: it must write one
# line "Error: ..." to standard error and exit with status 1.
# Usage: no_display_test.sh LAUNCHER
set -uo pipefail
launcher=$1
errors=$(env -u DISPLAY -u WAYLAND_DISPLAY "$launcher" 2>&1 >/dev/null)
status=$?
echo "exit status $status, standard error:"
printf '%s\n' "$errors"
[[ $status -eq 1 ]] || { echo "FAIL: expected exit status 1"; exit 1; }
[[ $(printf '%s\n' "$errors" | wc -l) -eq 1 && "$errors" == "Error: "?* ]] ||
  { echo "FAIL: expected exactly one line starting with 'Error: '"; exit 1; }
