#!/usr/bin/env bash
# The Wine runner ends with its program, whatever the program left running: a child that outlives it
# (as Wine's desktop process does) must not hold the runner's output open, or CTest waits for it until
# its time-out. Usage: wine_run_test.sh WINE_RUN PREFIX
set -uo pipefail
runner=$1
prefix=$2
# The child lives 30 s and writes to the output it inherited; the pipe, read as CTest reads it, must
# close with the program, long before the child ends.
start=$SECONDS
"$runner" "$prefix" cmd.exe /c "start /b ping -n 30 127.0.0.1 & exit 7" | cat >/dev/null
status=${PIPESTATUS[0]}
took=$((SECONDS - start))
if [ "$took" -ge 20 ]; then
    echo "the runner's output stayed open for $took s: it lasted as long as the program's child"
    exit 1
fi
if [ "$status" -ne 7 ]; then
    echo "the runner ended with $status, not the program's 7"
    exit 1
fi
echo "the runner's output closed with its program (status 7) after $took s"
