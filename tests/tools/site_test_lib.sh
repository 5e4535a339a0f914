# Shared by the quellan-site script tests: checks that count failures, and
# seeded game trees. Source it after setting `tool` (the quellan-site binary)
# and `work` (a scratch directory the caller removes).

failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# finish NAME: the closing line and exit status of a test script.
finish() {
  if ((failures > 0)); then
    echo "$1: $failures check(s) failed" >&2
    exit 1
  fi
  echo "$1: all checks passed"
}

# run COMMAND...: runs it, keeping its status in $status, its standard output
# in $work/out and its error output in $work/err.
run() {
  "$@" >"$work/out" 2>"$work/err"
  status=$?
}

# expect NAME STATUS ERR -- COMMAND...: runs COMMAND; its status must be
# STATUS and its error output exactly ERR (standard output is not compared).
expect() {
  local name=$1 want=$2 err=$3
  shift 4
  run "$@"
  [[ $status == "$want" ]] || fail "$name: exit status $status, expected $want (stderr: $(cat "$work/err"))"
  [[ $(cat "$work/err") == "$err" ]] || fail "$name: error output was [$(cat "$work/err")], expected [$err]"
}

# output_has NAME TEXT: the last run's standard output has a line equal to TEXT.
output_has() {
  grep -qxF -- "$2" "$work/out" || fail "$1: no line [$2] in output [$(cat "$work/out")]"
}

# seeded SEED SIZE: SIZE pseudo-random bytes on standard output, the same for
# the same SEED on every machine.
seeded() {
  local key
  key=$(printf '%s' "quellan-$1" | sha256sum | cut -c1-32)
  openssl enc -aes-128-ctr -nosalt -K "$key" -iv 0 -in /dev/zero 2>/dev/null | head -c "$2"
}

# make_game DIR: a small game: nested folders, an empty file, a program, a
# name outside ASCII, and files that share content (a copy, and a file that
# begins with another's bytes) so that chunks repeat.
make_game() {
  local dir=$1
  mkdir -p "$dir/bin" "$dir/data/maps/deep" "$dir/data/copies" "$dir/docs"
  printf '#!/bin/sh\necho "game started with: $*"\n' >"$dir/bin/game"
  chmod +x "$dir/bin/game"
  seeded big 3500000 >"$dir/data/big.pak"
  cp "$dir/data/big.pak" "$dir/data/copies/big-copy.pak"
  { cat "$dir/data/big.pak"; seeded tail 400000; } >"$dir/data/maps/deep/big-plus.pak"
  seeded map 200000 >"$dir/data/maps/level1.map"
  : >"$dir/docs/empty.txt"
  printf 'caf\xc3\xa9\n' >"$dir/docs/caf$(printf '\xc3\xa9').txt"
}

# chunk_ids MANIFEST: the distinct chunk ids a manifest names, sorted.
chunk_ids() {
  jq -r '(.launcher, .game[]) | .chunks[].hash' "$1" | sort -u
}

# stored_chunks SITE: the names in the site's chunk store, sorted.
stored_chunks() {
  ls -A "$1/download/chunks" | sort
}

# signature_of MANIFEST: where the signature of the manifest's current bytes
# lies: the platform's signatures folder, the name its BLAKE3 hash.
signature_of() {
  echo "$(dirname "$1")/signatures/$("$tool" hash "$1").sig"
}
