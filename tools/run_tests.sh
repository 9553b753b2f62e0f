#!/usr/bin/env bash
# The test command: on a fresh Debian machine (as root) installs what the build and the tests need,
# then configures, builds and runs the whole suite in every preset.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake ninja-build python3 pkg-config
    libgtest-dev zlib1g-dev libcurl4-openssl-dev
    # Signed releases: Ed25519 and SHA-256 (the Windows build links them statically).
    libgcrypt20-dev libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev
    # The Windows build: cross compiler, its zlib, and Wine with a virtual display, a CJK font and the
    # Chinese locale (GBK as the ANSI code page) to run the tests and the windows.
    g++-mingw-w64-x86-64 libz-mingw-w64-dev googletest wine wine64 xvfb xdotool imagemagick fonts-wqy-zenhei
    locales
    # Authenticode signing of lorvane.exe with a throw-away certificate (the signed launcher must run).
    osslsigncode openssl
    # The desktop front end on Linux and its window tests (icons of the message box, xwininfo/xprop).
    libgtk-3-dev adwaita-icon-theme x11-utils
    # The reliability suite: the launcher under valgrind; the fuzz preset's clang with libFuzzer.
    valgrind clang libclang-rt-14-dev
    # An HTTP/2 server over TLS (nghttpd) for the test of transfers sharing one connection.
    nghttp2-server
)
missing=()
for package in "${packages[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

# Wine takes its code page from the locale and names files in the locale's character set: the
# Windows window tests need a Chinese UTF-8 locale that the C library knows.
if ! locale -a | grep -qix 'zh_CN.utf8'; then
    localedef -i zh_CN -c -f UTF-8 zh_CN.UTF-8
fi

# The presets run overlapped: the builds one after another at the machine's full width, each preset's
# tests in the background as soon as its build is done, so that the Windows tests (the longest, and
# mostly waiting on Wine and the X server) run while the other presets build. The compilers run at a
# lower priority than the tests, whose time-outs and rate bounds must not see a starved CPU. Memory
# is not the bound: the suites at once with the builds stay far below the smallest machine's.
# LORVANE_CI_JOBS narrows the run on a machine shared with others.
jobs=${LORVANE_CI_JOBS:-$(nproc)}
# Several suites test at once. The Windows suite gets half of the cores: its cases mostly wait for
# Wine and its window cases run side by side; the others a third each (linux-tsan's unit tests are
# over in seconds); all at least one.
test_jobs=$(( (jobs + 2) / 3 ))
windows_jobs=$(( (jobs + 1) / 2 ))
logs=build/ci-logs
rm -rf "$logs"
mkdir -p "$logs"

# Appends `LABEL SECONDS` to the preset's phase times and the command's output to its log.
timed() {
    local preset=$1 label=$2 start=$SECONDS rc=0
    shift 2
    "$@" >>"$logs/$preset.log" 2>&1 || rc=$?
    echo "$label $((SECONDS - start)) s" >>"$logs/$preset.times"
    return $rc
}

build_preset() {
    local preset=$1
    echo "== preset $preset" >"$logs/$preset.log"
    timed "$preset" configure cmake --preset "$preset" &&
        timed "$preset" build nice -n 10 cmake --build --preset "$preset" -j "$jobs"
}

# A suite that finds no test fails, as one whose test fails does.
test_preset() {
    local preset=$1 width=$2
    timed "$preset" tests ctest --preset "$preset" -j "$width" --no-tests=error
}

declare -A job
# The Windows tests first: they take longest. The fuzz preset's two bounded searches take a core
# each for LORVANE_FUZZ_SECONDS (60 by default) and start next.
for preset in windows fuzz linux linux-asan linux-tsan; do
    echo "== preset $preset: building"
    if ! build_preset "$preset"; then
        echo "== preset $preset: the build failed"
        continue
    fi
    echo "== preset $preset: built, its tests started"
    case $preset in
        fuzz) width=2 ;;
        windows) width=$windows_jobs ;;
        *) width=$test_jobs ;;
    esac
    if [ "$preset" = linux ]; then
        # README's steps for a maker, once: a fresh configure, build and install of their own, after
        # the linux suite (both keep CTest's records in build/linux), building at a suite's width.
        (
            rc=0
            test_preset linux "$width" || rc=$?
            echo "== README's steps" >"$logs/readme.log"
            CMAKE_BUILD_PARALLEL_LEVEL=$test_jobs timed readme tests ctest --preset readme --no-tests=error ||
                touch "$logs/readme.failed"
            exit $rc
        ) &
    else
        test_preset "$preset" "$width" &
    fi
    job[$preset]=$!
done

# Each preset's output whole, in a fixed order, as soon as it and those before it are done; then
# every preset's times and CTest's own summary line, README's last.
failed=()
for preset in linux linux-asan linux-tsan windows fuzz; do
    if [ -z "${job[$preset]:-}" ] || ! wait "${job[$preset]}"; then
        failed+=("$preset")
    fi
    cat "$logs/$preset.log"
done
if [ -f "$logs/readme.log" ]; then
    cat "$logs/readme.log"
fi
if [ ! -f "$logs/readme.log" ] || [ -f "$logs/readme.failed" ]; then
    failed+=(readme)
fi

echo "== summary"
declare -A summary
for preset in linux linux-asan linux-tsan windows fuzz readme; do
    echo "$preset: $(paste -sd, "$logs/$preset.times" 2>/dev/null | sed 's/,/, /g')"
    summary[$preset]=$(grep -E '^[0-9]+% tests passed' "$logs/$preset.log" 2>/dev/null | tail -n 1 || true)
    if [ -z "${summary[$preset]}" ]; then
        # No summary line: the build failed or CTest ran no test.
        echo "$preset: no test ran"
        failed+=("$preset")
    else
        echo "${summary[$preset]}"
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    # The closing lines are then those of the presets that failed.
    failed=($(printf '%s\n' "${failed[@]}" | sort -u))
    echo "== failed: ${failed[*]}"
    for preset in "${failed[@]}"; do
        if [ -n "${summary[$preset]}" ]; then
            echo "${summary[$preset]}"
        fi
    done
    exit 1
fi
