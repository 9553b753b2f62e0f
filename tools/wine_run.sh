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
trap 'rm -f "$output" "$errors"' EXIT

# How long a program's main thread may have ended while another of its threads still holds the
# process: under load a wine server has been seen to go away while such a thread waited on it, and
# the process then never ends.
abandon_after=10

# Runs the program once; its status in `status`.
run_program() {
    : >"$output"
    : >"$errors"
    "$loader" "$@" <&0 >"$output" 2>"$errors" &
    local program=$!
    trap 'kill -TERM "'"$program"'" 2>/dev/null || true' TERM INT
    # Followed every tenth of a second; tail reads what is left once the program has ended, and ends too.
    tail -s 0.1 --pid="$program" -c +1 -f "$output" &
    local out_follower=$!
    tail -s 0.1 --pid="$program" -c +1 -f "$errors" >&2 &
    local err_follower=$!
    local ended_at=
    abandoned=false
    while kill -0 "$program" 2>/dev/null; do
        local state
        state=$(cut -d' ' -f3 "/proc/$program/stat" 2>/dev/null || true)
        if [ "$state" = Z ]; then
            ended_at=${ended_at:-$SECONDS}
            if [ $((SECONDS - ended_at)) -ge "$abandon_after" ]; then
                kill -KILL "$program" 2>/dev/null || true
                abandoned=true
                break
            fi
        fi
        sleep 0.1
    done
    status=0
    wait "$program" 2>/dev/null || status=$?
    wait "$out_follower" "$err_follower" 2>/dev/null || true
    if $abandoned; then
        # Its exit code went with it; a test program's own last lines say how it ended.
        echo "wine_run.sh: the program's main thread ended ${abandon_after} s ago but the process did not; ended it" >&2
        if grep -q '^\[  PASSED  \]' "$output" && ! grep -q '^\[  FAILED  \]' "$output"; then
            status=0
        else
            status=1
        fi
    fi
}

# Whether the program's last lines say how its tests ended.
has_summary() {
    grep -q -e '^\[  PASSED  \]' -e '^\[  FAILED  \]' "$output"
}

run_program "$@"
# A program that failed without a byte of output never ran (every test program prints as it starts),
# and one whose process was left by its main thread before its tests' summary was cut short: in both
# its wine server went away under it. Once more, with a server made afresh if need be. A program that
# fails the same way twice fails.
if { [ "$status" -ne 0 ] && [ ! -s "$output" ]; } || { $abandoned && ! has_summary; }; then
    echo "wine_run.sh: the program ended with $status before it could finish; running it once more" >&2
    wineserver -p30 </dev/null >/dev/null 2>&1 || true
    run_program "$@"
fi
exit "$status"
