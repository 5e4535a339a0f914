#!/usr/bin/env bash
# Disk space on a real file system: the data directory on a tmpfs.
#   1. Too small for the game: quellan-update fails before it writes or
#      fetches anything, with one line naming the folder, the bytes needed
#      and the bytes free.
#   2. Room for the game and 15% more: the fresh install completes (so its
#      peak use stays within 1.15 times the game).
#   3. A page short of room for the new sizes of the files the next release
#      changes: refused before anything is written, although some of those
#      files keep their size and are found changed only by hashing them.
#   4. Room for the installed game plus the new sizes of the files the next
#      release changes, and a few pages for the folders and the lock: the
#      update completes (each changed file is written once beside the file it
#      replaces, and nothing else).
# Needs root and the right to mount; exits 77 (skipped) otherwise.
#
# Usage: disk_full_tmpfs.sh TORTURE UPDATE
set -euo pipefail

torture=${1:?torture helper}
update=${2:?quellan-update}
seed=5
page=4096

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

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
used() { df --output=used -B1 "$work/xdg" | tail -n 1 | tr -d ' '; }
resize() { mount -o remount,size="$1" "$work/xdg"; }  # BYTES, rounded up to pages by tmpfs

# 1. The game (about 12 MB) does not fit in 3 MB.
game_bytes=$("$torture" changed-bytes "$seed" 0 1 "$page")
outcome=$("$torture" run none "$work/output" -- "$update" --site "$url")
last=$(tail -n 1 "$work/output")
pattern="^not enough disk space in $game: $game_bytes bytes needed, [0-9]+ bytes free\$"
[[ "$outcome" == "exited 1" && "$last" =~ $pattern ]] ||
  fail "on a small tmpfs the run $outcome, last line: $last"
written=$(find "$work/xdg" -type f ! -name '*.lock' -printf '%P\n')
[[ -z "$written" ]] || fail "the refused run wrote files: $written"
! grep -q '^/download/chunks/' "$work/requests.log" || fail "the refused run fetched chunks"

# 2. A fresh install in 1.15 times the game's size (the lock file takes a page).
resize $((game_bytes * 115 / 100 + page))
outcome=$("$torture" run none "$work/output" -- "$update" --site "$url")
[[ "$outcome" == "exited 0" ]] || fail "a fresh install in 1.15 times the game $outcome: $(tail -n 1 "$work/output")"
"$torture" check "$game" "$seed" 0 1 final || fail "after the fresh install"

# 3. The next release a page short of room.
"$torture" publish "$work/site" "$seed" 2
changed=$("$torture" changed-bytes "$seed" 1 2 "$page")
installed=$(used)
resize $((installed + changed - page))
requests=$(wc -l <"$work/requests.log")
outcome=$("$torture" run none "$work/output" -- "$update" --site "$url")
last=$(tail -n 1 "$work/output")
[[ "$outcome" == "exited 1" && "$last" == "not enough disk space in $game: "* ]] ||
  fail "a page short of room the update $outcome, last line: $last"
parts=$(find "$work/xdg" -name '*.part' -printf '%P\n')
[[ -z "$parts" ]] || fail "the refused update wrote: $parts"
! tail -n +"$((requests + 1))" "$work/requests.log" | grep -q '^/download/chunks/' ||
  fail "the refused update fetched chunks"

# 4. The next release in the installed game plus the changed files' new sizes.
resize $((installed + changed + 4 * page))
outcome=$("$torture" run none "$work/output" -- "$update" --site "$url")
[[ "$outcome" == "exited 0" ]] || fail "an update in $changed bytes more $outcome: $(tail -n 1 "$work/output")"
"$torture" check "$game" "$seed" 1 2 final || fail "after the update"

echo "== game $game_bytes bytes, changed files $changed bytes; $failures failures"
[[ $failures -eq 0 ]]
