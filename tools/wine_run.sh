#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest (the cross build's CMAKE_CROSSCOMPILING_EMULATOR).
# Usage: wine_run.sh PREFIX_DIR PROGRAM [ARGS...]
# The Wine prefix lives in the build tree and is initialised once; runs in parallel share it.
set -euo pipefail

export WINEPREFIX="$1"
shift
export WINEDEBUG=-all
# No Gecko or Mono: the programs need neither, and their installers would stop a headless run.
export WINEDLLOVERRIDES="mscoree=;mshtml="
# Debian's wine script warns about the missing 32-bit loader on every call; run the 64-bit one.
loader=/usr/lib/wine/wine64
if [ ! -x "$loader" ]; then
    loader=$(command -v wine64 || command -v wine)
fi
export WINELOADER="$loader"

mkdir -p "$WINEPREFIX"
(
    flock 9
    if [ ! -f "$WINEPREFIX/.initialised" ]; then
        "$loader" wineboot --init </dev/null >/dev/null 2>&1 9>&-
        wineserver -w
        touch "$WINEPREFIX/.initialised"
    fi
    # One wine server for many programs saves most of each program's start-up time; it ends by itself
    # after half a minute without clients. Wine's own background processes start with the first
    # program and live as long as the server: start them here, away from the caller's output pipes,
    # which they would otherwise hold open (CTest waits for those to close).
    # The start of those processes only saves time: when it fails, the program below starts them itself
    # and shows whatever goes wrong, rather than this script ending without a word.
    if wineserver -p30 </dev/null >/dev/null 2>&1 9>&-; then
        "$loader" cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
) 9>"$WINEPREFIX.lock"

# Wine's desktop process starts with the first program that makes a window, as that program's child,
# and keeps its output pipes open long after the program ended: CTest would wait for them until its
# time-out. So the program writes to files of its own, followed to this script's output while it
# runs, and this script ends with the program, whatever it left running.
output=$(mktemp "${TMPDIR:-/tmp}/wine_run.out.XXXXXX")
errors=$(mktemp "${TMPDIR:-/tmp}/wine_run.err.XXXXXX")
"$loader" "$@" <&0 >"$output" 2>"$errors" &
program=$!
trap 'kill -TERM "$program" 2>/dev/null || true' TERM INT
# Followed every tenth of a second; tail reads what is left once the program has ended, and ends too.
tail -s 0.1 --pid="$program" -c +1 -f "$output" &
out_follower=$!
tail -s 0.1 --pid="$program" -c +1 -f "$errors" >&2 &
err_follower=$!
status=0
wait "$program" || status=$?
wait "$out_follower" "$err_follower" || true
rm -f "$output" "$errors"
exit "$status"
