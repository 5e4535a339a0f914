#!/usr/bin/env bash
# Crash consistency under power loss. A killed process leaves the page cache
# behind, so the SIGKILL torture never sees a flush that is missing; here one
# update run is recorded (every file-system operation below a folder, by an
# LD_PRELOAD library), and quellan-power-loss builds from the folder's
# snapshot and the log the states a power cut may leave at chosen points of
# the run: unflushed data lost, zeroed or kept, unflushed names undone or
# kept, all or a seeded mix (see power_loss/crash_model.hpp). The log is
# first replayed on the snapshot: it must give the folder the run left, or
# something went unrecorded. In each state:
#   (a) every file of the game holds its old or its new content in full
#       (missing only where one of the two releases does not list it);
#   (b) the next run completes and leaves exactly the new release; the
#       ".part" files a cut leaves may hold anything where their data was not
#       flushed, and the next run takes every chunk it finds intact in them,
#       so this is where a damaged chunk used as it is would show;
#   (c) in a self-update, the launcher's own file holds the old or the new
#       launcher, and the next start ends with the new one.
#
# Usage: power_loss.sh TORTURE UPDATE LAUNCHER RECORDER POWER_LOSS SCENARIO
#                      [POINTS [SEED [--drop-game-flushes]]]
#   TORTURE     the quellan-torture helper (publishes, serves, checks)
#   UPDATE      quellan-update
#   LAUNCHER    quellan-torture-launcher
#   RECORDER    the recorder library (LD_PRELOAD)
#   POWER_LOSS  quellan-power-loss
#   SCENARIO    fresh_install, salvage (release 1 to 2: chunks cut out of the
#               old files), resume (release 1 to 2 after a run cut short:
#               every file half written as its ".part", one chunk damaged) or
#               self_update (release 1 to 2 with a new launcher: the launcher
#               replaces itself, restarts and updates the game)
#   POINTS      seeded crash points besides the run's two ends (and, in a
#               self-update, the moment right after the swap) (default 2)
#   SEED        seeds the game, the points and the mixes (default 1)
#   --drop-game-flushes  the test of this test: the game files' flushes are
#               left out of the log, as if the engine renamed before flushing.
#               The script then passes only when a state breaks promise (a)
#               with a file that holds neither content.
#
# By hand, a longer run (30 seeded points, seed 7), from a build folder:
#   bash ../../tests/reliability/power_loss.sh tests/quellan-torture \
#     tools/quellan-update tests/quellan-torture-launcher \
#     tests/libquellan_fs_recorder_shim.so tests/quellan-power-loss salvage 30 7
# (ctest -R power_loss -V -N shows the command lines of the short forms).
# The flush counts of a run are printed first (quellan-power-loss count).
set -euo pipefail

torture=${1:?torture helper}
update=${2:?quellan-update}
launcher=${3:?launcher helper}
recorder=${4:?recorder library}
power_loss=${5:?quellan-power-loss}
scenario=${6:?scenario}
points=${7:-2}
seed=${8:-1}
drop=${9:-}
[[ -z "$drop" || "$drop" == --drop-game-flushes ]] || { echo "unknown option $drop"; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quellan-power-loss-XXXXXX")
work=$(realpath "$work")
server=""
cleanup() {
  [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
setup_failed() { echo "SET-UP FAILED: $*"; exit 2; }

# Everything the run may touch lies below $root: the data folder (game,
# launcher work folder, lock) and the running launcher's folder.
root="$work/root"
mkdir -p "$root/xdg" "$root/bin" "$work/site"
export XDG_DATA_HOME="$root/xdg"
"$torture" serve "$work/site" "$work/port" "$work/requests.log" 0 &
server=$!
for _ in $(seq 200); do [[ -s "$work/port" ]] && break; sleep 0.05; done
[[ -s "$work/port" ]] || setup_failed "the site server did not start"
url="http://127.0.0.1:$(cat "$work/port")"
game=$("$update" --site "$url" --print-game-dir) || setup_failed "quellan-update --print-game-dir"
[[ "$game" == "$root"/* ]] || setup_failed "the game folder $game is not below $root"
game_below=${game#"$root"/}

# run_update PROGRAM ARGS...: one run to its end; sets $outcome.
run_update() { outcome=$("$torture" run none "$work/output" -- "$@") || outcome="not run"; }
install_release() {  # RELEASE: publishes it and installs it, unrecorded
  "$torture" publish "$work/site" "$seed" "$1"
  run_update "$update" --site "$url"
  [[ "$outcome" == "exited 0" ]] || setup_failed "installing release $1: $outcome $(cat "$work/output")"
}

launcher_below=""
case "$scenario" in
  fresh_install)
    "$torture" publish "$work/site" "$seed" 1
    old=0 new=1
    program=("$update" --site "$url") ;;
  salvage)
    install_release 1
    "$torture" publish "$work/site" "$seed" 2
    old=1 new=2
    program=("$update" --site "$url") ;;
  resume)
    install_release 1
    "$torture" publish "$work/site" "$seed" 2
    "$torture" leave-parts "$game" "$seed" 2
    old=1 new=2
    program=("$update" --site "$url") ;;
  self_update)
    install_release 1
    # As in the SIGKILL torture: the new launcher is the old one with other
    # bytes at its end; without debugging information both copy quickly.
    objcopy --strip-debug "$launcher" "$work/old-launcher" 2>/dev/null || cp "$launcher" "$work/old-launcher"
    { cat "$work/old-launcher"; "$torture" bytes 300000 "$seed"; } >"$work/new-launcher"
    chmod +x "$work/old-launcher" "$work/new-launcher"
    # The next release brings a new launcher, which the old one puts in its
    # own place and starts; the new one then updates the game.
    "$torture" publish "$work/site" "$seed" 2 "$work/new-launcher"
    cp "$work/old-launcher" "$root/bin/quellan-launcher"
    launcher_below=bin/quellan-launcher
    old=1 new=2
    program=("$root/bin/quellan-launcher" --site "$url") ;;
  *) echo "unknown scenario $scenario"; exit 2 ;;
esac

cp -a "$root" "$work/snapshot"
record=(/usr/bin/env LD_PRELOAD="$recorder" QUELLAN_RECORD_DIR="$root" QUELLAN_RECORD_LOG="$work/log"
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0")
run_update "${record[@]}" "${program[@]}"
[[ "$outcome" == "exited 0" ]] || setup_failed "the recorded run: $outcome $(cat "$work/output")"
"$torture" check "$game" "$seed" "$old" "$new" final ||
  setup_failed "the recorded run did not install release $new"
# The log must tell the whole run: replayed on the snapshot, it gives the
# folder as the run left it, names, bytes and modes.
"$power_loss" replay "$work/snapshot" "$work/log" "$work/replayed" || setup_failed "replaying the log"
tree_listing() { (cd "$1" && find . -mindepth 1 -printf '%p %y %m\n' | sort); }
diff <(tree_listing "$work/replayed") <(tree_listing "$root") >&2 || setup_failed "the log does not replay the run"
diff -r "$work/replayed" "$root" >&2 || setup_failed "the log does not replay the run's bytes"
echo "== $scenario: the recorded run's flushes"
"$power_loss" count "$work/log"

# (a) and (c) are checked as each state is built: every game file, and the
# launcher's own file, holds its content from before the run or from after
# it (the recorded run's result, checked above to be the new release).
state_options=(--old-or-new "$game_below")
[[ -n "$launcher_below" ]] && state_options+=(--old-or-new "$launcher_below")
[[ -n "$drop" ]] && state_options+=(--drop-file-flushes-below "$game_below")
broken=0
states=0
broke() { echo "BROKEN PROMISE $1: $2"; broken=$((broken + 1)); }
# In a self-update, also the moment right after the launcher's swap.
point_options=()
[[ -n "$launcher_below" ]] && point_options=(--after-renames-onto "$launcher_below")
mapfile -t crash_points < <("$power_loss" points "$work/log" "$points" "$seed" "${point_options[@]}")
echo "== crash points (the run made ${crash_points[-1]} operations): ${crash_points[*]}"
for point in "${crash_points[@]}"; do
  chmod -R u+w "$work/states" 2>/dev/null || true
  rm -rf "$work/states"
  "$power_loss" states "$work/snapshot" "$work/log" "$point" "$seed" "$work/states" "${state_options[@]}" \
    >"$work/variants" || setup_failed "building the states after $point operations"
  # ".part" files are not the game's files: (a) leaves them out; (b) is
  # where one used as it is would show.
  if grep '^BROKEN PROMISE' "$work/variants"; then
    broken=$((broken + $(grep -c '^BROKEN PROMISE' "$work/variants")))
  fi
  # A variant that came out the same as an earlier one is not checked again.
  mapfile -t variants < <(grep -v -e ' = ' -e '^BROKEN PROMISE' "$work/variants")
  states=$((states + ${#variants[@]}))
  # The test of the test stops at the first broken promise.
  [[ -n "$drop" && $broken -gt 0 ]] && break
  [[ -n "$drop" ]] && continue
  # Before the first operation every state is the snapshot, and its next run
  # is the recorded run itself, checked above.
  [[ $point -eq 0 ]] && continue
  for variant in "${variants[@]}"; do
    state="$work/states/$variant"
    where="after $point operations, $variant"
    next=("$update" --site "$url")
    [[ -n "$launcher_below" ]] && next=("$state/$launcher_below" --site "$url")
    XDG_DATA_HOME="$state/xdg" run_update "${next[@]}"
    if [[ "$outcome" != "exited 0" ]]; then
      broke "(b)" "$where: the next run $outcome: $(tr '\n' ' ' <"$work/output")"
      continue
    fi
    "$torture" check "$state/$game_below" "$seed" "$old" "$new" final >"$work/check" 2>&1 ||
      broke "(b)" "$where: after the next run: $(tr '\n' ' ' <"$work/check")"
    if [[ -n "$launcher_below" ]]; then
      "$torture" check-file "$state/$launcher_below" "$work/new-launcher" "$work/new-launcher" >/dev/null 2>&1 ||
        broke "(c)" "$where: after the next start the launcher is not the new one"
    fi
  done
done

if [[ -n "$drop" ]]; then
  caught=$(grep -c 'neither its old nor its new content' "$work/variants" || true)
  echo "== with the game files' flushes left out: $caught files hold neither their old nor their new content"
  [[ $caught -gt 0 ]] || echo "FAILED: the missing flushes went unnoticed"
  [[ $caught -gt 0 ]]
  exit
fi
echo "== $scenario: $states distinct crash states checked, $broken broken promises"
[[ $broken -eq 0 ]]
