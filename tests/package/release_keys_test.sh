#!/usr/bin/env bash
# scripts/package's release keys, without building anything: it refuses,
# with one line saying how to give them, when it has neither keys nor
# --unsigned-developer-build, and before it runs anything else; it refuses
# contradictory or unreadable keys; and it hands the keys it was given
# (QUELLAN_RELEASE_KEYS, or the lines of the file QUELLAN_RELEASE_KEYS_FILE
# names) to the configure of the .deb and to scripts/build-windows. The
# script runs in a copy of the tree whose scripts/deps, scripts/build-windows
# and cmake (on the PATH) are stand-ins that record how they were called;
# the stand-in cmake runs only the key check (-P) for real, so a refusal of
# bad keys is the real one.
# Usage: release_keys_test.sh SOURCE_DIR QUELLAN_SITE CMAKE
set -uo pipefail
source_dir=$1 tool=$2 real_cmake=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/cmake" "$work/bin"
cp "$source_dir/scripts/package" "$tree/scripts/"
cp "$source_dir/cmake/ReleaseKeys.cmake" "$tree/cmake/"
log=$work/calls
cat >"$tree/scripts/deps" <<STUB
#!/usr/bin/env bash
echo "deps \$*" >>"$log"
STUB
cat >"$tree/scripts/build-windows" <<STUB
#!/usr/bin/env bash
echo "build-windows keys=[\$QUELLAN_RELEASE_KEYS]" >>"$log"
exit 3
STUB
cat >"$work/bin/cmake" <<STUB
#!/usr/bin/env bash
[[ " \$* " == *" -P "* ]] && exec "$real_cmake" "\$@"
echo "configure \$(printf '%s\n' "\$@" | grep '^-DQUELLAN_RELEASE_KEYS=')" >>"$log"
exit 3
STUB
chmod +x "$tree/scripts/"* "$work/bin/cmake"

k1=$("$tool" keygen --out "$work/k1.pem") && k2=$("$tool" keygen --out "$work/k2.pem") ||
  { echo "FAIL: quellan-site keygen" >&2; exit 1; }
printf '%s\n' "$k1" >"$work/one.pub"
# Two keys as a release engineer might keep them: keygen's lines, a blank
# line between, and Windows line ends.
printf '%s\r\n\r\n  %s  \r\n' "$k1" "$k2" >"$work/two.pub"
printf '\n \n' >"$work/blank.pub"

# package ENV... -- ARGS...: runs the copy with only the environment given
# (of the release-key variables), its status in $status, its standard error
# in $err (runs of blanks and line breaks made one space: CMake wraps its
# messages), and what it called in $calls.
package() {
  local env=()
  while [[ $1 != -- ]]; do env+=("$1"); shift; done
  shift
  rm -f "$log"
  env -u QUELLAN_RELEASE_KEYS -u QUELLAN_RELEASE_KEYS_FILE "${env[@]}" PATH="$work/bin:$PATH" \
    "$tree/scripts/package" "$@" >"$work/out" 2>"$work/err"
  status=$?
  err=$(tr -s ' \r\n' '   ' <"$work/err")
  err=${err% }
  calls=$(cat "$log" 2>/dev/null)
}

how="scripts/package: no release keys: set QUELLAN_RELEASE_KEYS=\"ed25519:…\" (two separated by \";\") or QUELLAN_RELEASE_KEYS_FILE=FILE (the public keys quellan-site keygen printed), or pass --unsigned-developer-build for a package that takes the default site's manifests unsigned"
both="scripts/package: release keys given and --unsigned-developer-build: give one or the other"

# Refused before anything runs: exit status 1 and exactly one line.
while IFS='|' read -r name env args message; do
  # shellcheck disable=SC2086  # the table's words are the arguments
  package $env -- $args
  [[ $status == 1 ]] || fail "$name: exit status $status, expected 1"
  [[ $(wc -l <"$work/err") == 1 && $err == "$message" ]] || fail "$name: said [$(cat "$work/err")], expected [$message]"
  [[ -z $calls ]] || fail "$name: ran [$calls] before refusing"
done <<ROWS
.deb, no keys|||$how
windows, no keys||windows|$how
.deb, QUELLAN_RELEASE_KEYS empty|QUELLAN_RELEASE_KEYS=||$how
windows, QUELLAN_RELEASE_KEYS empty|QUELLAN_RELEASE_KEYS=|windows|$how
keys and the flag|QUELLAN_RELEASE_KEYS=$k1|--unsigned-developer-build|$both
windows, a keys file and the flag|QUELLAN_RELEASE_KEYS_FILE=$work/one.pub|--unsigned-developer-build windows|$both
keys both ways|QUELLAN_RELEASE_KEYS=$k1 QUELLAN_RELEASE_KEYS_FILE=$work/one.pub||scripts/package: both QUELLAN_RELEASE_KEYS and QUELLAN_RELEASE_KEYS_FILE are set: give the keys one way
a keys file that is not there|QUELLAN_RELEASE_KEYS_FILE=$work/none.pub||scripts/package: QUELLAN_RELEASE_KEYS_FILE: cannot read $work/none.pub
a keys folder|QUELLAN_RELEASE_KEYS_FILE=$work||scripts/package: QUELLAN_RELEASE_KEYS_FILE: cannot read $work
a keys file of blank lines|QUELLAN_RELEASE_KEYS_FILE=$work/blank.pub|windows|scripts/package: QUELLAN_RELEASE_KEYS_FILE: $work/blank.pub holds no key
ROWS

# Usage mistakes: exit status 2, nothing run.
for args in "windows windows" "--unsigned-developer-build --unsigned-developer-build" "linux" "--unsigned"; do
  # shellcheck disable=SC2086
  package QUELLAN_RELEASE_KEYS="$k1" -- $args
  [[ $status == 2 && $err == "usage: scripts/package [windows] [--unsigned-developer-build]" && -z $calls ]] ||
    fail "[$args]: status $status, said [$err], ran [$calls]"
done

# Keys that are not public keys: the configure's own refusal, before any
# configure or Windows build (the stand-in deps ran, nothing after it).
for target in "" windows; do
  package QUELLAN_RELEASE_KEYS="$k1;ed25519:abc=" -- $target
  [[ $status != 0 && $err == *"QUELLAN_RELEASE_KEYS: ed25519:abc= is not a public key as quellan-site keygen prints it"* ]] ||
    fail "bad key [$target]: status $status, said [$err]"
  [[ $calls == "deps build"* ]] || fail "bad key [$target]: ran [$calls]"
done
printf '%s\n%s\n%s\n' "$k1" "$k2" "$k1" >"$work/three.pub"
package QUELLAN_RELEASE_KEYS_FILE="$work/three.pub" --
[[ $status != 0 && $err == *"QUELLAN_RELEASE_KEYS holds at most two keys"* && $calls != *configure* ]] ||
  fail "three keys in the file: status $status, said [$err], ran [$calls]"

# Accepted: the keys reach the configure or scripts/build-windows (whose
# stand-ins stop the run with status 3).
while IFS='|' read -r name env args expected; do
  # shellcheck disable=SC2086
  package $env -- $args
  [[ $status == 3 ]] || fail "$name: exit status $status, expected the stand-in's 3 (said [$err])"
  [[ $(tail -n 1 "$log" 2>/dev/null) == "$expected" ]] || fail "$name: ran [$calls], expected last [$expected]"
done <<ROWS
.deb, one key|QUELLAN_RELEASE_KEYS=$k1||configure -DQUELLAN_RELEASE_KEYS=$k1
.deb, two keys|QUELLAN_RELEASE_KEYS=$k1;$k2||configure -DQUELLAN_RELEASE_KEYS=$k1;$k2
.deb, two keys from a file|QUELLAN_RELEASE_KEYS_FILE=$work/two.pub||configure -DQUELLAN_RELEASE_KEYS=$k1;$k2
.deb, unsigned||--unsigned-developer-build|configure -DQUELLAN_RELEASE_KEYS=
windows, one key from a file|QUELLAN_RELEASE_KEYS_FILE=$work/one.pub|windows|build-windows keys=[$k1]
windows, two keys|QUELLAN_RELEASE_KEYS=$k1;$k2|windows|build-windows keys=[$k1;$k2]
windows, unsigned, flag first||--unsigned-developer-build windows|build-windows keys=[]
ROWS
# A keys file named relative to where the script is started from.
cd "$work" || exit 1
package QUELLAN_RELEASE_KEYS_FILE=one.pub -- windows
cd - >/dev/null || exit 1
[[ $status == 3 && $calls == *"build-windows keys=[$k1]" ]] ||
  fail "a keys file named relative to the caller's folder: status $status, said [$err], ran [$calls]"
# An unsigned build says so before it starts.
package -- --unsigned-developer-build
[[ $err == "scripts/package: an unsigned developer build: its launcher takes the default site's manifests unsigned"* ]] ||
  fail "an unsigned build said [$err]"

# The installer, when makensis is here (scripts/deps windows): an unsigned
# build's says so in its version information (the note its uninstall entry
# also carries), a signed build's does not, and a build that holds other
# keys than were given is refused. The stand-in build holds the keys it is
# given, or those BUILT_KEYS names.
if command -v makensis >/dev/null; then
  mkdir -p "$tree/packaging/windows" "$tree/packaging/icons" "$work/windows/tools"
  cp "$source_dir/packaging/windows/quellan.nsi" "$tree/packaging/windows/"
  cp "$source_dir/packaging/icons/quellan.ico" "$tree/packaging/icons/"
  printf 'MZ launcher' >"$work/windows/launcher.exe"
  printf 'MZ update' >"$work/windows/update.exe"
  cat >"$tree/scripts/build-windows" <<STUB
#!/usr/bin/env bash
keys=\${BUILT_KEYS-\$QUELLAN_RELEASE_KEYS}
count=0
[[ -z \$keys ]] || count=\$(tr ';' '\n' <<<"\$keys" | wc -l)
printf 'version=0.1.0\nrelease_keys=%s\nquellan-launcher.exe=%s\nquellan-update.exe=%s\n' "\$count" \
  "$work/windows/launcher.exe" "$work/windows/update.exe" >"$work/windows/windows-installer-inputs.txt"
echo "$work/windows/tools"
STUB
  installer=$tree/build/windows-package/quellan-0.1.0-setup.exe
  note="Unsigned developer build: built without the studio's release keys, this launcher takes the default site's manifests unsigned and replaces itself from them."
  while IFS='|' read -r name env args outcome; do
    rm -f "$installer"
    # shellcheck disable=SC2086
    package $env -- windows $args
    case "$outcome" in
      signed | unsigned)
        [[ $status == 0 && $(tail -n 1 "$work/out") == "$installer" && -f $installer ]] ||
          { fail "$name: status $status, printed [$(cat "$work/out")], said [$err]"; continue; }
        said=$(strings -el "$installer" | grep -cxF "$note")
        [[ $outcome == unsigned && $said == 1 || $outcome == signed && $said == 0 ]] ||
          fail "$name: the installer carries the unsigned note $said times"
        ;;
      *)
        [[ $status == 1 && $(tail -n 1 "$work/err") == "$outcome" && ! -e $installer ]] || fail "$name: status $status, said [$err]"
        ;;
    esac
  done <<ROWS
signed|QUELLAN_RELEASE_KEYS=$k1||signed
unsigned||--unsigned-developer-build|unsigned
a build that dropped the keys|QUELLAN_RELEASE_KEYS=$k1 BUILT_KEYS=||scripts/package: the Windows build holds no release keys, though they were given
a build with keys not given|BUILT_KEYS=$k1|--unsigned-developer-build|scripts/package: the Windows build holds release keys, though none were given
ROWS
fi

if ((failures > 0)); then
  echo "release_keys_test: $failures check(s) failed" >&2
  exit 1
fi
echo "release_keys_test: all checks passed"
