#!/usr/bin/env bash
# Makes the Wine prefix $WINEPREFIX on a first run (its log in
# $WINEPREFIX.log) and turns off Wine's crash dialog there: a program that
# crashes then ends, its backtrace on standard error, and fails its test,
# instead of waiting for a click on a display nobody looks at.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX names the prefix}"
mkdir -p "$WINEPREFIX"
wine cmd /c exit >"$WINEPREFIX.log" 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>"$WINEPREFIX.log" 2>&1
# No debugger either: a program that crashes while it ends (Wine's OpenGL
# threads have been seen to, after every test had passed) would otherwise
# wait in winedbg, holding its test's output open until ctest's timeout.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >>"$WINEPREFIX.log" 2>&1
