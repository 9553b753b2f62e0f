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

jobs=$(nproc)
# The fuzz preset builds only the fuzz targets; its tests replay the seed corpus and then search for
# new faults for a bounded time each (LORVANE_FUZZ_SECONDS, 60 by default).
for preset in linux linux-asan windows fuzz; do
    echo "== preset $preset"
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done
# README's steps for a maker, once: a fresh configure, build and install of their own.
echo "== README's steps"
ctest --preset readme
