#!/usr/bin/env bash
# The configure checks of QUELLAN_RELEASE_KEYS, QUELLAN_RELEASE_FLOOR and
# QUELLAN_OLDEST_RELEASE: what
# a configure of the source tree refuses, with which message, and what it
# writes into build_settings.hpp when it accepts. Configures only, never
# builds. All configures share one build folder, so the compilers are found
# once; each names both settings (or removes the floor from the cache), so
# none inherits a value from the one before.
# Usage: release_keys.sh SOURCE_DIR QUELLAN_SITE CMAKE MAKE_PROGRAM C_COMPILER CXX_COMPILER
set -uo pipefail
source_dir=$1 tool=$2 cmake=$3 make_program=$4 c_compiler=$5 cxx_compiler=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

build=$work/build
header=$build/generated/quellan/build_settings.hpp
# configure ARGS...: a configure into $build (without the header the last one
# wrote, so a refusal is seen to write none); its exit status in $status and
# its output, stdout and stderr with runs of spaces and line breaks made one
# space (CMake indents and wraps its messages), in $output.
configure() {
  rm -f "$header"
  "$cmake" -S "$source_dir" -B "$build" -G Ninja -DCMAKE_MAKE_PROGRAM="$make_program" \
    -DCMAKE_C_COMPILER="$c_compiler" -DCMAKE_CXX_COMPILER="$cxx_compiler" \
    -DBUILD_TESTING=OFF -DQUELLAN_BENCH=OFF "$@" >"$work/log" 2>&1
  status=$?
  output=$(tr -s ' \n' '  ' <"$work/log")
}
# expect_refused NAME MESSAGE: the last configure failed and said MESSAGE.
expect_refused() {
  [[ $status != 0 ]] || fail "$1: configure succeeded"
  [[ $output == *"$2"* ]] || fail "$1: no \"$2\" in: $output"
  [[ ! -e $header ]] || fail "$1: build_settings.hpp written"
}
# setting CONSTANT: the value the last configure wrote for CONSTANT.
setting() { sed -n "s/^inline constexpr [a-z:0-9_]* $1 = \(.*\);$/\1/p" "$header"; }
# new_key N: a new key's public key, as keygen prints it.
new_key() {
  local public
  public=$("$tool" keygen --out "$work/key$1.pem") && [[ $public =~ ^ed25519:[A-Za-z0-9+/]{43}=$ ]] ||
    { echo "FAIL: keygen: [$public]" >&2; exit 1; }
  echo "$public"
}

k1=$(new_key 1) || exit 1
k2=$(new_key 2) || exit 1
k3=$(new_key 3) || exit 1
unsigned="QUELLAN_RELEASE_KEYS is empty: this launcher takes the default site's manifests unsigned"

floor=-DQUELLAN_RELEASE_FLOOR=1790000000

configure "-DQUELLAN_RELEASE_KEYS=$k1;$k2;$k3" "$floor"
expect_refused "three keys" "QUELLAN_RELEASE_KEYS holds at most two keys (the current one and its successor)"

# Each is refused by name, even beside a good key: the launcher could not
# read it (too short, no prefix, another algorithm, no or extra padding, set
# bits below the last byte, two keys in one list item).
for bad in "ed25519:abc=" "${k1#ed25519:}" "ed448:${k1#ed25519:}" "${k1%=}" "${k1}=" \
  "${k1:0:50}B=" "$k1 $k2" "$k1,$k2"; do
  configure "-DQUELLAN_RELEASE_KEYS=$k2;$bad" "$floor"
  expect_refused "key [$bad]" "QUELLAN_RELEASE_KEYS: $bad is not a public key as quellan-site keygen prints it"
done

for bad in "soon" "1.5" "-1" "1700000000s" " 1700000000" ""; do
  configure "-DQUELLAN_RELEASE_KEYS=$k1" "-DQUELLAN_RELEASE_FLOOR=$bad"
  expect_refused "floor [$bad]" "QUELLAN_RELEASE_FLOOR must be whole seconds since 1970"
done

for bad in "-1" "1.5" "one" "1000000000" ""; do
  configure "-DQUELLAN_RELEASE_KEYS=$k1" "$floor" "-DQUELLAN_OLDEST_RELEASE=$bad"
  expect_refused "oldest release [$bad]" "QUELLAN_OLDEST_RELEASE must be a release number from 0 to 999999999"
done

configure "-DQUELLAN_RELEASE_KEYS=$k1;$k2" "$floor" -DQUELLAN_OLDEST_RELEASE=42
if [[ $status != 0 ]]; then
  fail "two keys: configure failed: $output"
else
  [[ $(setting RELEASE_KEYS) == "\"$k1 $k2\"" ]] || fail "two keys: RELEASE_KEYS is $(setting RELEASE_KEYS)"
  [[ $(setting RELEASE_FLOOR) == 1790000000 ]] || fail "two keys: RELEASE_FLOOR is $(setting RELEASE_FLOOR)"
  [[ $(setting OLDEST_RELEASE) == 42 ]] || fail "two keys: OLDEST_RELEASE is $(setting OLDEST_RELEASE)"
  [[ $output != *"$unsigned"* ]] || fail "two keys: configure calls the build unsigned"
fi

# Without keys or a floor: unsigned, and the floor a reproducible build's
# SOURCE_DATE_EPOCH gives.
SOURCE_DATE_EPOCH=1700000123 configure -DQUELLAN_RELEASE_KEYS= -UQUELLAN_RELEASE_FLOOR -UQUELLAN_OLDEST_RELEASE
if [[ $status != 0 ]]; then
  fail "no keys: configure failed: $output"
else
  [[ $output == *"-- $unsigned (a developer build)"* ]] || fail "no keys: no unsigned-build status line in: $output"
  [[ $(setting RELEASE_KEYS) == '""' ]] || fail "no keys: RELEASE_KEYS is $(setting RELEASE_KEYS)"
  [[ $(setting RELEASE_FLOOR) == 1700000123 ]] || fail "no keys: RELEASE_FLOOR is $(setting RELEASE_FLOOR)"
  [[ $(setting OLDEST_RELEASE) == 0 ]] || fail "no keys: OLDEST_RELEASE is $(setting OLDEST_RELEASE)"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "release key and floor configure checks passed"
