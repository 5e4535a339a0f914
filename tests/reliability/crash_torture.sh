#!/usr/bin/env bash
# Crash consistency under SIGKILL. For each round N: publish release N of a
# seeded synthetic game, start quellan-update against it and kill it at a
# chosen point (the first ".part" file in the game directory, the first data
# written into one, the first change to a file in the game directory, or a
# random moment), then once more at a random moment; while it is dead, every
# listed file must hold its old or its new content in full. A last run must
# then complete and leave exactly release N.
#
# Then the same for a launcher replacing itself: the running executable's
# file must always hold the old or the new launcher, and the next start must
# bring everything up to date.
#
# Usage: crash_torture.sh TORTURE UPDATE LAUNCHER SLOW_RENAME [ROUNDS [SEED [PARTS]]]
#   TORTURE      the quellan-torture helper
#   UPDATE       quellan-update
#   LAUNCHER     quellan-torture-launcher
#   SLOW_RENAME  the slow-rename library (LD_PRELOAD)
#   ROUNDS    rounds of each kind (default 3; CI runs 3)
#   SEED      seeds the game's bytes and the random moments (default 1)
#   PARTS     game, launcher or both (default both)
set -euo pipefail

torture=${1:?torture helper}
update=${2:?quellan-update}
launcher=${3:?launcher helper}
slow_rename=${4:?slow-rename library}
rounds=${5:-3}
seed=${6:-1}
parts=${7:-both}
RANDOM=$seed

# Chunk answers are slowed down so a run lasts long enough to be hit anywhere.
CHUNK_DELAY_MS=15
# Random moments fall in this span after the start: at first a guess, then
# one and a half times as long as the last run that went to its end.
random_span_ms=400

work=$(mktemp -d "${TMPDIR:-/tmp}/quellan-torture-XXXXXX")
server=""
cleanup() {
  [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_DATA_HOME="$work/xdg"
site="$work/site"
mkdir -p "$site"
"$torture" serve "$site" "$work/port" "$work/requests.log" "$CHUNK_DELAY_MS" &
server=$!
for _ in $(seq 200); do [[ -s "$work/port" ]] && break; sleep 0.05; done
[[ -s "$work/port" ]] || { echo "the site server did not start"; exit 1; }
port=$(cat "$work/port")
url="http://127.0.0.1:$port"
# The game directory as quellan-update names it; the torture launcher's work
# directory lies beside it.
game=$("$update" --site "$url" --print-game-dir) || { echo "quellan-update --print-game-dir failed"; exit 1; }
[[ "$game" == "$XDG_DATA_HOME"/* ]] || { echo "the game directory $game is not below XDG_DATA_HOME"; exit 1; }
data=$(dirname "$game")

failures=0
hits=0
misses=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# run TRIGGER PROGRAM ARGS...: runs it, killing it at TRIGGER; sets $outcome.
outcome=""
run() {
  local trigger=$1; shift
  if ! outcome=$("$torture" run "$trigger" "$work/output" -- "$@"); then
    fail "run $trigger: $outcome"
    outcome=error
  elif [[ "$outcome" == killed ]]; then
    hits=$((hits + 1))
  elif [[ "$trigger" == after:* ]]; then
    misses=$((misses + 1))
  elif [[ "$trigger" != none ]]; then
    # A chosen point that never comes would leave that moment untested.
    fail "the run never reached its kill point $trigger ($outcome)"
  fi
}

random_moment() { echo "after:$((RANDOM % random_span_ms))"; }

# run_to_the_end PROGRAM ARGS...: a run without kill, which sets the span.
run_to_the_end() {
  local start end
  start=$(date +%s%N)
  run none "$@"
  end=$(date +%s%N)
  random_span_ms=$(( (end - start) * 3 / 2 / 1000000 ))
  [[ $random_span_ms -ge 20 ]] || random_span_ms=20
}

chosen_point() {  # the chosen kill point of round $1
  case $(( ($1 - 1) % 4 )) in
    0) echo "part:$game" ;;         # as the first file is opened
    1) echo "filled:$game" ;;       # as the first chunk lands
    2) echo "changed:$game" ;;      # at the first change of a listed file
    3) random_moment ;;
  esac
}

# The launcher rounds start from an installed game, so the game rounds come
# first (one, without kills, when only the launcher is tortured).
game_rounds=$rounds
[[ "$parts" == launcher ]] && game_rounds=1
echo "== game updates: $game_rounds rounds, seed $seed, site $url"
for ((release = 1; release <= game_rounds; release++)); do
  old=$((release - 1))
  "$torture" publish "$site" "$seed" "$release"
  triggers=("$(chosen_point "$release")" "$(random_moment)")
  [[ "$parts" == launcher ]] && triggers=()
  for trigger in "${triggers[@]}"; do
    run "$trigger" "$update" --site "$url"
    echo "release $release, kill at ${trigger%%:*} ${trigger#*:}: $outcome"
    "$torture" check "$game" "$seed" "$old" "$release" ||
      fail "release $release after a kill at $trigger"
  done
  run_to_the_end "$update" --site "$url"
  [[ "$outcome" == "exited 0" ]] || fail "release $release: the completing run $outcome: $(cat "$work/output")"
  "$torture" check "$game" "$seed" "$old" "$release" final ||
    fail "release $release is not exactly installed"
done

if [[ "$parts" == game ]]; then
  echo "== $hits kills landed, $misses runs ended before their random kill; $failures failures"
  [[ $failures -eq 0 ]]
  exit
fi

echo "== launcher self-updates: $rounds rounds"
bin="$work/bin"
mkdir -p "$bin"
# Without its debugging information (much of a sanitizer build) the launcher
# is quicker to publish, fetch and hash.
objcopy --strip-debug "$launcher" "$bin/old" 2>/dev/null || cp "$launcher" "$bin/old"
# The new launcher: the same program with other bytes at its end.
{ cat "$bin/old"; "$torture" bytes 300000 "$seed"; } >"$bin/new"
chmod +x "$bin/old" "$bin/new"
"$torture" publish "$site" "$seed" "$game_rounds" "$bin/new"
running="$bin/quellan-launcher"
launcher_points=("part:$data/launcher" "filled:$data/launcher" "file:$data/launcher/quellan-launcher")
# The new launcher's ".part" file, and then the new launcher complete beside
# the running one, last only moments on a fast disk; the rename that ends
# each moment is slowed down by half a second, so the kill lands in it.
held_before_rename() {  # FILE_NAME: the command prefix that holds its rename
  held=(/usr/bin/env LD_PRELOAD="$slow_rename" QUELLAN_SLOW_RENAME_NAME="$1"
    QUELLAN_SLOW_RENAME_MS=500 ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0")
}
for ((round = 1; round <= rounds; round++)); do
  cp "$bin/old" "$running"
  for trigger in "${launcher_points[$(( (round - 1) % 3 ))]}" "$(random_moment)"; do
    case "$trigger" in
      part:*) held_before_rename quellan-launcher.part ;;
      file:*) held_before_rename quellan-launcher ;;
      *) held=() ;;
    esac
    run "$trigger" "${held[@]}" "$running" --site "$url"
    echo "launcher round $round, kill at ${trigger%%:*} ${trigger#*:}: $outcome"
    "$torture" check-file "$running" "$bin/old" "$bin/new" ||
      fail "launcher round $round: the executable after a kill at $trigger"
    "$torture" check "$game" "$seed" "$game_rounds" "$game_rounds" ||
      fail "launcher round $round: the game after a kill at $trigger"
  done
  # The next start finishes the work, restarting itself if it is still old.
  run_to_the_end "$running" --site "$url"
  last=$(tail -n 1 "$work/output")
  [[ "$outcome" == "exited 0" && "$last" == "$game/bin/game" ]] ||
    fail "launcher round $round: the next start $outcome, last line: $last"
  "$torture" check-file "$running" "$bin/new" "$bin/new" ||
    fail "launcher round $round: the executable is not the new launcher"
  [[ ! -e "$data/launcher" ]] || fail "launcher round $round: the launcher directory is still there"
  "$torture" check "$game" "$seed" "$game_rounds" "$game_rounds" final ||
    fail "launcher round $round: the game is not exactly installed"
done

echo "== $hits kills landed, $misses runs ended before their random kill; $failures failures"
[[ $failures -eq 0 ]]
