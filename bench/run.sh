#!/usr/bin/env bash
# The launcher's benchmarks against the standard tools: builds a release build of its own in
# build/bench and runs bench/measure.py under a virtual display. Benchmarks, not tests: nothing
# here decides a build's fate. The measurements take about six minutes on two quiet processors;
# the first build comes on top.
#
#   bench/run.sh [--runs N] [--only 1,3,10]   (options go to bench/measure.py)
set -euo pipefail
cd "$(dirname "$0")/.."

# What the measurements need besides the build's own packages (tools/run_tests.sh): the file
# server, GNU time for the peak memory, Info-ZIP's unzip as a reference, the X pieces, and the
# delta tools the delta rows compare against.
packages=(nginx time unzip curl openssl xvfb xauth libx11-dev libxdamage-dev python3 zsync zchunk casync)
missing=()
for package in "${packages[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORVANE_BUILD_BENCH=ON -DLORVANE_BUILD_TESTS=OFF
cmake --build "$build" -j 2 --target lorvane lorvane-publish bench_download splash_watch

# The signed-release rows: a second launcher built with the public half of a key kept beside the
# build (made once; a bench key, trusted nowhere).
key="$build/bench-signing.key"
[ -f "$key" ] || "$build/tools/publish/lorvane-publish" keygen "$key" >/dev/null
keyed=build/bench-keys
cmake -S . -B "$keyed" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORVANE_BUILD_TESTS=OFF \
      -DLORVANE_PUBLIC_KEYS="$(sed -n 's/^public //p' "$key")"
cmake --build "$keyed" -j 2 --target lorvane

# The quick-check rows: a third launcher built with LORVANE_QUICK_CHECK=ON.
quick=build/bench-quick
cmake -S . -B "$quick" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORVANE_BUILD_TESTS=OFF -DLORVANE_QUICK_CHECK=ON
cmake --build "$quick" -j 2 --target lorvane

# The rows of downloads in flight: a fourth launcher built with LORVANE_PARALLEL_DOWNLOADS=6.
parallel=build/bench-parallel
cmake -S . -B "$parallel" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORVANE_BUILD_TESTS=OFF -DLORVANE_PARALLEL_DOWNLOADS=6
cmake --build "$parallel" -j 2 --target lorvane

# The data lives in memory when it can, so that the disk's write-back does not blur the numbers.
parent=/dev/shm
[ -d "$parent" ] && [ -w "$parent" ] || parent="$build"
work=$(mktemp -d "$parent/lorvane-bench.XXXXXX")
# ...except the quick-check rows', whose page cache is dropped: theirs is on the build's disk.
disk=$(mktemp -d "$build/lorvane-bench-disk.XXXXXX")
trap 'rm -rf "$work" "$disk"' EXIT

xvfb-run -a -s "-screen 0 1280x1024x24" python3 bench/measure.py --build "$build" --work "$work" \
    --keyed-build "$keyed" --sign-key "$key" --quick-build "$quick" --disk-work "$disk" --parallel-build "$parallel" "$@"

# The delta rows (19): bytes fetched and wall time against zsync, zchunk and casync, on the build's
# disk (their files take a few GiB); left out when --only names other rows.
run_delta=true
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
    if [ "${args[i]}" = --only ]; then
        case ",${args[i + 1]:-}," in
            *,19,*) ;;
            *) run_delta=false ;;
        esac
    fi
done
if $run_delta; then
    delta=$(mktemp -d "$build/lorvane-bench-delta.XXXXXX")
    trap 'rm -rf "$work" "$disk" "$delta"' EXIT
    python3 bench/delta.py --build "$build" --work "$delta"
fi
