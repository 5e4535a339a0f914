#!/usr/bin/env bash
# QUELLAN_SELF_UPDATE's way into build_settings.hpp: on unless turned off, and
# what a configure writes for each value. Configures only, and compiles the
# setting's one reader once with it off; all share one build folder and each
# names the setting (or removes it from the cache), so none inherits a value
# from the one before.
# Usage: self_update.sh SOURCE_DIR CMAKE MAKE_PROGRAM C_COMPILER CXX_COMPILER
set -uo pipefail
source_dir=$1 cmake=$2 make_program=$3 c_compiler=$4 cxx_compiler=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

build=$work/build
header=$build/generated/quellan/build_settings.hpp
off_note="QUELLAN_SELF_UPDATE is OFF: this launcher never replaces itself"

# check NAME EXPECTED NOTE ARGS...: a configure with ARGS succeeds, writes
# SELF_UPDATE = EXPECTED, and prints the off note exactly when NOTE is "note".
check() {
  local name=$1 expected=$2 note=$3
  shift 3
  rm -f "$header"
  "$cmake" -S "$source_dir" -B "$build" -G Ninja -DCMAKE_MAKE_PROGRAM="$make_program" \
    -DCMAKE_C_COMPILER="$c_compiler" -DCMAKE_CXX_COMPILER="$cxx_compiler" \
    -DBUILD_TESTING=OFF -DQUELLAN_BENCH=OFF -DQUELLAN_RELEASE_FLOOR=1790000000 "$@" >"$work/log" 2>&1
  local status=$?
  local output
  output=$(tr -s ' \n' '  ' <"$work/log")
  if [[ $status != 0 ]]; then
    fail "$name: configure failed: $output"
    return
  fi
  local value
  value=$(sed -n 's/^inline constexpr bool SELF_UPDATE = \(.*\);$/\1/p' "$header")
  [[ $value == "$expected" ]] || fail "$name: SELF_UPDATE is [$value], not $expected"
  if [[ $note == note ]]; then
    [[ $output == *"-- $off_note"* ]] || fail "$name: no status line \"$off_note\" in: $output"
  else
    [[ $output != *"$off_note"* ]] || fail "$name: says \"$off_note\""
  fi
}

check "not named" true quiet -UQUELLAN_SELF_UPDATE
check "OFF" false note -DQUELLAN_SELF_UPDATE=OFF -DQUELLAN_WERROR=ON
# The one reader of the setting compiles with it off, warnings as errors.
"$make_program" -C "$build" launcher/CMakeFiles/quellan_install.dir/src/install/install_dirs.cpp.o \
  >"$work/log" 2>&1 || fail "OFF: install_dirs.cpp does not compile: $(cat "$work/log")"
check "ON again after OFF" true quiet -DQUELLAN_SELF_UPDATE=ON
check "a false word (NO)" false note -DQUELLAN_SELF_UPDATE=NO
check "not named after OFF: the default" true quiet -UQUELLAN_SELF_UPDATE

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "self-update setting configure checks passed"
