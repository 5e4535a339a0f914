# How play_loop_test.sh runs the Windows launcher under Wine (WINEPREFIX set,
# a wineserver running for it): quellan-launcher.exe and quellan-update.exe
# run through wine; the site is a windows-x86_64 site the Linux quellan-site
# (PUBLISHER) publishes; the game is play_loop_game.exe (GAME_PROGRAM). The
# launcher installs in the prefix's per-user data folder, one folder per
# site, each removed when the test ends. Sourced; defines the functions
# play_loop_test.sh calls (see the list there).

: "${WINEPREFIX:?play_loop_test.sh --wine needs the Wine prefix of the windows stage}"
command -v winepath >/dev/null || { echo "FAIL: winepath is not installed"; exit 1; }

RUNNER=(wine)  # wine execs the program in its own process: $! is the launcher

make_game() {  # DIR
  mkdir -p "$1/bin"
  cp "$game_program" "$1/bin/game.exe"
  GAME_EXECUTABLE=bin/game.exe
}

# The site's launcher entry: a small file this launcher, for a site other than
# the default one, must never take.
publish_site() {  # SITE_ROOT GAME_DIR
  [[ -f "$out/launcher-entry" ]] || seeded_file "$out/launcher-entry" 4000 play-loop-launcher
  "$publisher" publish --game "$2" --launcher "$out/launcher-entry" --executable "$GAME_EXECUTABLE" \
    --platform windows-x86_64 --version 1 --out "$1" >/dev/null
}

# The game file (as a Unix path) the launcher installs for the site on PORT,
# in the folder quellan-update.exe names for it, which must lie below the
# prefix's user folders. Each port is a site of its own: a folder an earlier,
# interrupted run left for it is removed first.
installed_game() {  # PORT
  local windows_dir dir
  windows_dir=$(wine "$update" --site "http://127.0.0.1:$1" --print-game-dir | tr -d '\r') || return 1
  dir=$(winepath -u "$windows_dir" 2>/dev/null) || return 1
  [[ "$dir" == "$WINEPREFIX/dosdevices/c:/users/"*/game ]] || return 1
  rm -rf "$(dirname "$dir")"
  echo "$dir/$GAME_EXECUTABLE"
}

game_installed() { [[ -f "$1" ]]; }

game_folder_text() { winepath -w "$(dirname "$1")" 2>/dev/null; }

record_variable() { winepath -w "$1" 2>/dev/null; }

# Each site's folder (the game folder's parent) goes when the test ends.
platform_cleanup() {  # GAME_FILE...
  local game
  for game in "$@"; do
    rm -rf "$(dirname "$(dirname "$(dirname "$game")")")"
  done
}
