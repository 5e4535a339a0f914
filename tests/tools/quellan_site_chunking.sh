#!/usr/bin/env bash
# Checks `quellan-site chunks FILE` and `quellan-site hash FILE` from outside:
# known ids of known files, the lines of a file with many chunks, and how bad
# arguments and unreadable files end.
# Usage: quellan_site_chunking.sh PATH_TO_QUELLAN_SITE
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect NAME STATUS STDOUT STDERR -- COMMAND...: runs COMMAND and compares.
expect() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [[ $got == "$status" ]] || fail "$name: exit status $got, expected $status"
  [[ $(cat "$work/out") == "$out" ]] || fail "$name: output was [$(cat "$work/out")], expected [$out]"
  [[ $(cat "$work/err") == "$err" ]] || fail "$name: error output was [$(cat "$work/err")], expected [$err]"
}

empty_id=af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262
# BLAKE3 digests of 10 MiB, 4 MiB and 2 MiB of zero bytes (checked with b3sum).
zeros_10m=75e674ae3dd00cf6d8ac6273a2c784304cda304ac0c7af595a007dc9500bde6d
zeros_4m=04e52cd2da6a0e1f338b0078369130d96585c1de65057da5dd1283b12fb853e1
zeros_2m=8ac83f8ce09d064b023ab3c15880b02f2686cd1817fd25915b8153316ee059f8

: >"$work/empty"
head -c 10485760 /dev/zero >"$work/zeros"
mkdir "$work/folder"

# Bad arguments: the subcommand's usage line, status 2.
expect "chunks without a file" 2 "" "usage: quellan-site chunks FILE" -- "$tool" chunks
expect "chunks with two files" 2 "" "usage: quellan-site chunks FILE" -- "$tool" chunks a b
expect "hash without a file" 2 "" "usage: quellan-site hash FILE" -- "$tool" hash
expect "hash with two files" 2 "" "usage: quellan-site hash FILE" -- "$tool" hash a b

# No command, or one the tool does not have: the tool's usage, naming every
# command, on standard error (after naming an unknown command); status 2.
for args in "" "frobnicate" "--help-me"; do
  # shellcheck disable=SC2086 # an empty $args is no argument at all
  "$tool" $args >"$work/out" 2>"$work/err"
  status=$?
  [[ $status == 2 ]] || fail "quellan-site [$args]: exit status $status, expected 2"
  [[ ! -s "$work/out" ]] || fail "quellan-site [$args]: wrote to standard output"
  first="usage: quellan-site COMMAND [ARGS]"
  [[ $args == frobnicate ]] && first="quellan-site: unknown command frobnicate"
  [[ $(head -n 1 "$work/err") == "$first" ]] ||
    fail "quellan-site [$args]: first error line [$(head -n 1 "$work/err")]"
  grep -qx "usage: quellan-site COMMAND \[ARGS\]" "$work/err" || fail "quellan-site [$args]: no usage"
  for command in publish sign keygen verify gc serve check-manifest chunks hash promote pubkey; do
    grep -q "^  $command " "$work/err" || fail "quellan-site [$args]: usage does not name $command"
  done
done

# Unreadable files: one line naming the file and the system's reason, status 1.
for command in chunks hash; do
  expect "$command of a missing file" 1 "" \
    "quellan-site: cannot read $work/missing: No such file or directory (os error 2)" \
    -- "$tool" "$command" "$work/missing"
  expect "$command of a directory" 1 "" \
    "quellan-site: cannot read $work/folder: Is a directory (os error 21)" \
    -- "$tool" "$command" "$work/folder"
done
if [[ -w /dev/full ]]; then
  expect "chunks into a full disk" 1 "" \
    "quellan-site: cannot write the output: No space left on device (os error 28)" \
    -- bash -c '"$1" chunks "$2" >/dev/full' _ "$tool" "$work/zeros"
fi

# Known files.
expect "chunks of an empty file" 0 "" "" -- "$tool" chunks "$work/empty"
expect "hash of an empty file" 0 "$empty_id" "" -- "$tool" hash "$work/empty"
expect "chunks of 10 MiB of zeros" 0 "0 4194304 $zeros_4m
4194304 4194304 $zeros_4m
8388608 2097152 $zeros_2m" "" -- "$tool" chunks "$work/zeros"
expect "hash of 10 MiB of zeros" 0 "$zeros_10m" "" -- "$tool" hash "$work/zeros"
expect "hash of a pipe" 0 "$zeros_10m" "" -- bash -c '"$1" hash /dev/stdin <"$2"' _ "$tool" "$work/zeros"

# A file of many chunks: the lines follow each other without gap, cover the
# file, and each id is the hash of the bytes the line names.
size=$((12 * 1048576 + 777))
if command -v openssl >/dev/null; then
  openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f -iv 0 \
    -in /dev/zero 2>/dev/null | head -c "$size" >"$work/random"
else
  head -c "$size" /dev/urandom >"$work/random"
fi
"$tool" chunks "$work/random" >"$work/lines" || fail "chunks of a random file failed"
expect "chunks of a pipe" 0 "$(cat "$work/lines")" "" \
  -- bash -c '"$1" chunks /dev/stdin <"$2"' _ "$tool" "$work/random"
[[ $(wc -l <"$work/lines") -gt 3 ]] || fail "a random file of $size bytes gave too few chunks"
next=0
while read -r offset length id; do
  [[ $offset == "$next" ]] || fail "chunk at $offset, expected $next"
  [[ $id =~ ^[0-9a-f]{64}$ ]] || fail "chunk at $offset: id [$id]"
  piece=$(tail -c +"$((offset + 1))" "$work/random" | head -c "$length" | "$tool" hash /dev/stdin)
  [[ $piece == "$id" ]] || fail "chunk at $offset: id $id, its bytes hash to $piece"
  next=$((offset + length))
done <"$work/lines"
[[ $next == "$size" ]] || fail "chunks end at $next, the file at $size"

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "quellan-site chunks and hash: all checks passed"
