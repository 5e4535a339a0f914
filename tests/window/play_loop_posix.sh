# How play_loop_test.sh runs the Linux launcher: the programs run directly,
# the site is published by make_test_site (PUBLISHER) and the launcher
# installs below a private XDG data folder. Sourced; defines the functions
# play_loop_test.sh calls (see the list there).

export XDG_DATA_HOME="$out/data"

RUNNER=()  # the programs run directly

# A shell script that writes its working folder and then each of its
# arguments, one a line, and renames that record into place.
make_game() {  # DIR
  mkdir -p "$1/bin"
  cat >"$1/bin/game" <<'GAME'
#!/bin/sh
{ pwd -P; for arg in "$@"; do printf '%s\n' "$arg"; done; } >"$QUELLAN_TEST_RECORD.part"
mv "$QUELLAN_TEST_RECORD.part" "$QUELLAN_TEST_RECORD"
GAME
  chmod 755 "$1/bin/game"
  GAME_EXECUTABLE=bin/game
}

publish_site() {  # SITE_ROOT GAME_DIR
  "$publisher" "$1" "$2" "$GAME_EXECUTABLE"
}

# The game file the launcher installs for the site on PORT, in the directory
# quellan-update names for it; fails unless that is below the data folder.
installed_game() {  # PORT
  local dir
  dir=$("$update" --site "http://127.0.0.1:$1" --print-game-dir) && [[ "$dir" == "$XDG_DATA_HOME"/* ]] &&
    echo "$dir/$GAME_EXECUTABLE"
}

game_installed() { [[ -x "$1" ]]; }

# The record's first line for the game at GAME_FILE: its folder.
game_folder_text() { (cd "$(dirname "$1")" && pwd -P); }

# QUELLAN_TEST_RECORD for a record at FILE.
record_variable() { echo "$1"; }

platform_cleanup() { :; }  # the data folder is below OUT_DIR
