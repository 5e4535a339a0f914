#!/usr/bin/env bash
# A really full disk: the data directory on a tmpfs too small for the game.
# quellan-update must fail with the system's message alone, leave only whole
# staged chunks, and once the tmpfs has grown finish without fetching any
# chunk again that it had staged. Needs root and the right to mount; exits 77
# (skipped) otherwise.
#
# Usage: disk_full_tmpfs.sh TORTURE UPDATE
set -euo pipefail

torture=${1:?torture helper}
update=${2:?quellan-update}
seed=5

work=$(mktemp -d "${TMPDIR:-/tmp}/quellan-tmpfs-XXXXXX")
server=""
mounted=""
cleanup() {
  [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  [[ -n "$mounted" ]] && umount "$mounted"
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/xdg"
if [[ $(id -u) -ne 0 ]] || ! mount -t tmpfs -o size=3m quellan-full "$work/xdg" 2>/dev/null; then
  echo "skipped: mounting a tmpfs needs root and CAP_SYS_ADMIN"
  exit 77
fi
mounted="$work/xdg"

"$torture" publish "$work/site" "$seed" 1
"$torture" serve "$work/site" "$work/port" "$work/requests.log" 0 &
server=$!
for _ in $(seq 200); do [[ -s "$work/port" ]] && break; sleep 0.05; done
port=$(cat "$work/port")
url="http://127.0.0.1:$port"
export XDG_DATA_HOME="$work/xdg"
game=$("$update" --site "$url" --print-game-dir) || { echo "quellan-update --print-game-dir failed"; exit 1; }
staging="$(dirname "$game")/staging"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The game (about 7 MB) does not fit in 3 MB.
outcome=$("$torture" run none "$work/output" -- "$update" --site "$url")
last=$(tail -n 1 "$work/output")
[[ "$outcome" == "exited 1" && "$last" == "No space left on device (os error 28)" ]] ||
  fail "on a full tmpfs the run $outcome, last line: $last"
"$torture" check "$game" "$staging" "$seed" 0 1 || fail "after the failed run"
staged=$(find "$staging" -maxdepth 1 -type f ! -name '*.part' -printf '%f\n' | sort)
[[ -n "$staged" ]] || fail "nothing was staged before the disk filled"
left=$(find "$work/xdg" -name '*.part' -printf '%P\n')
[[ -z "$left" ]] || fail "the failed writes left their .part files, holding the space: $left"

# Room again: the next run completes and fetches none of the staged chunks.
mount -o remount,size=64m "$work/xdg"
requests_before=$(wc -l <"$work/requests.log")
outcome=$("$torture" run none "$work/output" -- "$update" --site "$url")
[[ "$outcome" == "exited 0" ]] || fail "with room again the run $outcome: $(cat "$work/output")"
"$torture" check "$game" "$staging" "$seed" 0 1 final || fail "after the completing run"
fetched_again=$(tail -n +"$((requests_before + 1))" "$work/requests.log" | sed -n 's|^/download/chunks/||p' |
  sort | comm -12 - <(echo "$staged"))
[[ -z "$fetched_again" ]] || fail "staged chunks fetched again: $fetched_again"

echo "== $(echo "$staged" | wc -l) chunks staged before the disk filled; $failures failures"
[[ $failures -eq 0 ]]
