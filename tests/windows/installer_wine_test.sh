#!/usr/bin/env bash
# The Windows installer (scripts/package windows) under Wine:
#   a silent install puts the built programs, the icon and the uninstaller in
#   the user's local programs folder, a Start-menu shortcut to the launcher and
#   the uninstall entry in HKCU; the installed quellan-update.exe runs, and the
#   installed launcher opens its 420 x 240 "Quellan" window (on the test's own
#   Xvfb);
#   a silent uninstall removes all of it, the launcher's set-aside copies too,
#   and keeps the player's data; with /REMOVEDATA it removes the data folder
#   and its empty parents, but never through a link, so a folder or file a
#   link inside points to stays as it was (the link stays too); a folder the
#   user chose that holds files of their own keeps them.
# Run by the windows stage of scripts/test, with WINEPREFIX set and a
# wineserver running.
# Usage: installer_wine_test.sh INSTALLER WINDOWS_BUILD_DIR
set -uo pipefail
installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
windows_build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
icon=$here/../../packaging/icons/quellan.ico
: "${WINEPREFIX:?the Wine prefix of the windows stage}"
work=$(mktemp -d)
source "$here/../tools/site_test_lib.sh"
source "$here/../support/xvfb.sh"
launcher_pid=""
stop_launcher() {
  [[ -n $launcher_pid ]] || return 0
  kill "$launcher_pid" 2>/dev/null
  wait "$launcher_pid" 2>/dev/null
  launcher_pid=""
}
trap 'stop_launcher; xvfb_stop; rm -rf "$work"' EXIT
# One private display for the whole test, before any Windows program runs:
# the first GUI program (the installer, silent or not) starts Wine's desktop
# process, and one started without a display leaves every later window
# without one.
xvfb_start || { echo "FAIL: the installer test needs Xvfb: $XVFB_ERROR" >&2; exit 1; }

# What the build gave the installer (cmake/WindowsInstallerInputs.cmake).
inputs=$windows_build/windows-installer-inputs.txt
input() { sed -n "s/^$1=//p" "$inputs"; }
version=$(input version)
built_launcher=$(input quellan-launcher.exe)
built_update=$(input quellan-update.exe)
[[ -n $version && -f $built_launcher && -f $built_update ]] ||
  { echo "FAIL: $inputs names no version or no built programs" >&2; exit 1; }

key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.velmont.quellan'
installed_files=(quellan-launcher.exe quellan-update.exe quellan.ico uninstall.exe)

win_var() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
unix_path() { winepath -u "$1" 2>/dev/null; }
win_path() { winepath -w "$1" 2>/dev/null; }
local_app_data=$(unix_path "$(win_var LOCALAPPDATA)")
shortcut=$(unix_path "$(win_var APPDATA)")/Microsoft/Windows/Start\ Menu/Programs/Quellan.lnk
default_dir=$local_app_data/Programs/Quellan
custom_dir=$WINEPREFIX/drive_c/Games/Quellan  # /D= takes no quotes, so no space
vendor=$local_app_data/velmont
data=$vendor/quellan/data
[[ $local_app_data == "$WINEPREFIX/"* ]] ||
  { echo "FAIL: %LOCALAPPDATA% [$local_app_data] is not in the Wine prefix" >&2; exit 1; }

# Nothing of an earlier run may be left: every scenario starts from no install.
reset() {
  rm -rf "$default_dir" "$custom_dir" "$vendor" "$shortcut"
  wine reg delete "$key" /f >/dev/null 2>&1
}

# install [DIR]: a silent install, into DIR (a Unix path) when given.
install() {
  local args=(/S)
  [[ $# -eq 0 ]] || args+=("/D=$(win_path "$1")")
  wine "$installer" "${args[@]}" >"$work/out" 2>&1 || fail "install ${1:-}: exit status $?: $(cat "$work/out")"
}

# uninstall DIR [OPTIONS...]: the registered quiet uninstall of the install
# in DIR, with OPTIONS. An uninstaller started as it is copies itself away
# and returns at once; run here as that copy does (_?=), it returns when done.
uninstall() {
  local dir=$1 quiet
  shift
  quiet=$(reg_value QuietUninstallString)
  [[ $quiet == "\"$(win_path "$dir")\\uninstall.exe\" /S" ]] ||
    { fail "uninstall $dir: the registered quiet uninstall is [$quiet]"; return; }
  cp "$dir/uninstall.exe" "$work/uninstall-copy.exe"
  wine "$work/uninstall-copy.exe" /S "$@" "_?=$(win_path "$dir")" >"$work/out" 2>&1 ||
    fail "uninstall $dir $*: exit status $?: $(cat "$work/out")"
}

# reg_value NAME: the data of the uninstall entry's value NAME, as reg shows it.
reg_value() {
  wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^    $1    REG_[A-Z_]*    //p"
}

# utf16_and_ansi_strings FILE: the texts in a binary file, both encodings.
utf16_and_ansi_strings() { strings -a "$1"; strings -a -el "$1"; }

check_installed() {
  local dir=$1 name win_dir bytes=0
  win_dir=$(win_path "$dir")
  for name in "${installed_files[@]}"; do
    [[ -f $dir/$name ]] || fail "installed in $dir: no $name"
  done
  cmp -s "$dir/quellan-launcher.exe" "$built_launcher" || fail "installed in $dir: quellan-launcher.exe is not the built one"
  cmp -s "$dir/quellan-update.exe" "$built_update" || fail "installed in $dir: quellan-update.exe is not the built one"
  cmp -s "$dir/quellan.ico" "$icon" || fail "installed in $dir: quellan.ico is not packaging/icons/quellan.ico"
  [[ $(wine "$dir/quellan-update.exe" --version 2>&1 | tr -d '\r') == "quellan-update $version" ]] ||
    fail "installed in $dir: quellan-update.exe --version printed [$(wine "$dir/quellan-update.exe" --version 2>&1)]"

  if [[ -f $shortcut ]]; then
    utf16_and_ansi_strings "$shortcut" >"$work/lnk"
    grep -qxF "$win_dir\\quellan-launcher.exe" "$work/lnk" || fail "the shortcut does not start $win_dir\\quellan-launcher.exe"
    grep -qF "$win_dir\\quellan.ico" "$work/lnk" || fail "the shortcut does not show $win_dir\\quellan.ico"
  else
    fail "installed in $dir: no Start-menu shortcut at $shortcut"
  fi

  # EstimatedSize: the installed files' KiB, rounded up.
  for name in "${installed_files[@]}"; do
    bytes=$((bytes + $(stat -c %s "$dir/$name")))
  done
  local -A want=(
    [DisplayName]=Quellan [DisplayVersion]=$version [Publisher]=Velmont
    [DisplayIcon]="$win_dir\\quellan.ico" [InstallLocation]=$win_dir
    [UninstallString]="\"$win_dir\\uninstall.exe\"" [QuietUninstallString]="\"$win_dir\\uninstall.exe\" /S"
    [NoModify]=0x1 [NoRepair]=0x1 [EstimatedSize]=$(printf '0x%x' $(((bytes + 1023) / 1024)))
  )
  for name in "${!want[@]}"; do
    [[ $(reg_value "$name") == "${want[$name]}" ]] ||
      fail "installed in $dir: registry value $name is [$(reg_value "$name")], expected [${want[$name]}]"
  done
}

# check_uninstalled DIR KEPT...: the install in DIR is gone, its files, the
# shortcut and the entry; DIR itself too unless KEPT names files the user
# put there, which must still be there.
check_uninstalled() {
  local dir=$1 name
  shift
  for name in "${installed_files[@]}"; do
    [[ ! -e $dir/$name ]] || fail "uninstalled from $dir: $name is still there"
  done
  [[ ! -e $shortcut ]] || fail "uninstalled from $dir: the shortcut is still there"
  wine reg query "$key" >/dev/null 2>&1 && fail "uninstalled from $dir: the uninstall entry is still there"
  if [[ $# -eq 0 ]]; then
    [[ ! -e $dir ]] || fail "uninstalled from $dir: the folder is still there: $(ls -A "$dir")"
  else
    for name in "$@"; do
      [[ -f $dir/$name ]] || fail "uninstalled from $dir: the user's $name was removed"
    done
  fi
}

# snapshot DIR: every entry below DIR, its type and its content's hash, so
# that two snapshots differ when anything below DIR changed.
snapshot() {
  (cd "$1" && find . -printf '%y %p %l\n' | sort &&
    find . -type f -exec sha256sum {} + | sort -k2)
}

# launcher_opens DIR: the launcher installed in DIR opens its window, here on
# a site nobody serves (port 9, discard), so that it installs nothing; the
# window is closed again by ending the program.
launcher_opens() {
  local window width height
  wine "$1/quellan-launcher.exe" --site http://127.0.0.1:9 >"$work/launcher.out" 2>&1 &
  launcher_pid=$!
  window=$(wait_for_window Quellan)
  if [[ -z $window ]]; then
    fail "the launcher installed in $1 opened no window: $(cat "$work/launcher.out")"
  else
    width=$(xwininfo -id "$window" | awk '/^ *Width:/ {print $2}')
    height=$(xwininfo -id "$window" | awk '/^ *Height:/ {print $2}')
    [[ "$width x $height" == "420 x 240" ]] || fail "the installed launcher's window is $width x $height"
  fi
  stop_launcher
}

# 1. The default folder: set-aside launchers removed, the data kept.
reset
install
check_installed "$default_dir"
launcher_opens "$default_dir"
touch "$default_dir/quellan-launcher.exe.old-0123456789abcdef" "$default_dir/quellan-launcher.exe.old-fedcba9876543210"
mkdir -p "$data/sites/x" && seeded data 3000 >"$data/sites/x/file"
snapshot "$data" >"$work/data-before"
uninstall "$default_dir"
check_uninstalled "$default_dir"
[[ $(snapshot "$data") == "$(cat "$work/data-before")" ]] || fail "a plain silent uninstall changed the data folder"

# 2. A folder of the user's own: their files stay, among them names that are
# almost those of set-aside launchers.
reset
own_files=(notes.txt quellan-launcher.exe.old-0123456789ABCDEF quellan-launcher.exe.old-0123456789abcde
  quellan-launcher.exe.old-0123456789abcdef0 quellan-update.exe.old-0123456789abcdef)
mkdir -p "$custom_dir"
for name in "${own_files[@]}"; do echo "$name" >"$custom_dir/$name"; done
install "$custom_dir"
check_installed "$custom_dir"
uninstall "$custom_dir"
check_uninstalled "$custom_dir" "${own_files[@]}"

# 3. /REMOVEDATA. Each case lays out the data folder (and what lies outside
# it, in $outside), then says what must remain after the uninstall.
outside=$work/outside

plain_data() {  # nested files and an empty folder; another vendor folder beside
  mkdir -p "$data/sites/a/game/bin" "$data/sites/a/staging" "$vendor/other"
  seeded game 5000 >"$data/sites/a/game/bin/game.exe"
  seeded settings 100 >"$data/settings.json"
  echo keep >"$vendor/other/keep.txt"
}
plain_data_left() { [[ $(cd "$vendor" && find . | sort) == $'.\n./other\n./other/keep.txt' ]]; }

linked_data() {  # links inside the data to a folder and a file outside it
  plain_data
  ln -s "$outside" "$data/sites/a/game/linked-folder"
  ln -s "$outside/file" "$data/linked-file"
}
# Only the links, and the folders holding them, remain.
linked_data_left() {
  [[ $(cd "$vendor" && find . | sort) == $'.\n./other\n./other/keep.txt\n./quellan\n./quellan/data\n./quellan/data/linked-file\n./quellan/data/sites\n./quellan/data/sites/a\n./quellan/data/sites/a/game\n./quellan/data/sites/a/game/linked-folder' ]]
}

data_is_link() {  # the data folder itself is a link to a folder outside
  mkdir -p "$vendor/quellan"
  ln -s "$outside" "$data"
}
data_is_link_left() { [[ $(cd "$vendor" && find . | sort) == $'.\n./quellan\n./quellan/data' && -L $data ]]; }

for case in plain_data linked_data data_is_link; do
  reset
  rm -rf "$outside"
  mkdir -p "$outside/nested"
  seeded outside 2000 >"$outside/file"
  seeded nested 0 >"$outside/nested/empty"
  snapshot "$outside" >"$work/outside-before"
  install
  "$case"
  uninstall "$default_dir" /REMOVEDATA
  check_uninstalled "$default_dir"
  "${case}_left" || fail "$case: after /REMOVEDATA, $vendor holds: $(cd "$vendor" && find . | sort | tr '\n' ' ')"
  [[ $(snapshot "$outside") == "$(cat "$work/outside-before")" ]] ||
    fail "$case: the folder outside the data changed: $(diff <(cat "$work/outside-before") <(snapshot "$outside"))"
done

# 4. /REMOVEDATA with nothing else in velmont: the data and both parents go.
reset
install
mkdir -p "$data/sites" && seeded only 10 >"$data/sites/file"
uninstall "$default_dir" /REMOVEDATA
check_uninstalled "$default_dir"
[[ ! -e $vendor ]] || fail "only Quellan's data: $vendor is still there: $(cd "$vendor" && find . | sort | tr '\n' ' ')"

reset
finish "the installer under Wine: install, uninstall, the data kept or removed"
