#!/usr/bin/env bash
# The whole job in one command: build the launcher for a local update server, publish a small sample
# application, serve it on 127.0.0.1, and let the launcher bring an out-of-date copy up to date and
# start the sample program with an argument. On a fresh Debian machine it installs what it needs.
#
#   ./demo.sh              (LORVANE_DEMO_PORT=8765 by default; a free port is taken if that one is busy)
#
# The launcher shows its window when a display is set (DISPLAY or WAYLAND_DISPLAY), its console
# face otherwise.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

say() { printf '\n\033[1m== %s\033[0m\n' "$*"; }

# --- what the build needs -------------------------------------------------------------------------
packages=(build-essential cmake ninja-build python3 pkg-config zlib1g-dev libcurl4-openssl-dev libgcrypt20-dev libgtk-3-dev)
missing=()
for package in "${packages[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi

# --- a port for the update server ---------------------------------------------------------------
port=${LORVANE_DEMO_PORT:-8765}
if ! python3 -c "import socket,sys; s=socket.socket(); s.bind(('127.0.0.1', int(sys.argv[1])))" "$port" 2>/dev/null; then
    port=$(python3 -c "import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
fi
host="127.0.0.1:$port"
main_program="sample-app"

# --- the launcher, built for that server ----------------------------------------------------------
say "building the launcher for http://$host (build/demo)"
build="$root/build/demo"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORVANE_BUILD_TESTS=OFF \
    -DLORVANE_UPDATE_HOST="$host" -DLORVANE_UPDATE_SCHEME=http \
    -DLORVANE_MAKER_SITE="http://$host/" -DLORVANE_MAIN_PROGRAM="$main_program" >/dev/null
cmake --build "$build" --target lorvane lorvane-publish
launcher="$build/src/app/lorvane"
publish="$build/tools/publish/lorvane-publish"

# --- the sample application's new release ---------------------------------------------------------
run="$root/build/demo-run"
rm -rf "$run"
release="$run/release"
mkdir -p "$release/levels/forest" "$release/assets"
cat >"$release/$main_program" <<'EOF'
#!/bin/sh
# The sample application: says how it was started, and leaves a note for the demo to find.
echo "sample-app 2.0 started with argument: $1"
echo "$1" >"$(dirname "$0")/started-with.txt"
EOF
chmod +x "$release/$main_program"
printf 'Sample application, version 2.0\n' >"$release/readme.txt"
printf 'forest level, 2.0: trees=120 paths=7\n' >"$release/levels/forest/level1.dat"
python3 -c "
import sys
with open(sys.argv[1], 'w') as f:
    for i in range(20000):
        f.write('tile %05d grass water stone\n' % i)
" "$release/assets/tiles.txt"

say "publishing the release (assets zipped)"
site="$run/site"
"$publish" build "$release" "$site" --base-url "http://$host" --zip 'assets/*'
echo
sed -n '/\[FILE_LIST_BEGIN\]/,$p' "$site/tv/main.asp" | tr -d '\r'

# --- the update server ------------------------------------------------------------------------------
say "serving $site on http://$host"
python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port" >"$run/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
    python3 -c "import urllib.request,sys; urllib.request.urlopen(sys.argv[1], timeout=1)" \
        "http://$host/tv/main.asp?flag=u&Ver=201" 2>/dev/null && break
    sleep 0.1
done

# --- an installed copy that is out of date ----------------------------------------------------------
app="$run/installed"
mkdir -p "$app/assets"
cp -p "$release/$main_program" "$app/"
printf 'Sample application, version 1.0\n' >"$app/readme.txt"   # old
printf 'tile 00000 grass\n' >"$app/assets/tiles.txt"              # old
# levels/forest/level1.dat is missing altogether
cp "$launcher" "$app/lorvane"
# The window lives in a module beside the launcher; without it every run goes to the console.
if [ -f "$build/src/app/lorvane-gtk.so" ]; then
    cp "$build/src/app/lorvane-gtk.so" "$app/"
fi

digest_of() {
    if [ -f "$1" ]; then
        "$publish" digest "$1" | cut -c1-32
    else
        echo "(missing)                       "
    fi
}
files=("$main_program" readme.txt levels/forest/level1.dat assets/tiles.txt)
show_digests() {
    printf '%-28s %-32s  %s\n' "file" "installed" "published"
    for file in "${files[@]}"; do
        printf '%-28s %-32s  %s\n' "$file" "$(digest_of "$app/$file")" "$(digest_of "$release/$file")"
    done
}
say "before: the installed copy"
show_digests

# --- the launcher's run -----------------------------------------------------------------------------
argument="hello from the demo"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    say "starting the launcher (window) with \"$argument\""
else
    say "starting the launcher (console) with \"$argument\""
fi
# A proxy set in the environment must not stand between the launcher and the local server.
# On the console a non-zero exit status says the update did not complete (README.md); the demo goes on
# to show what was installed either way.
status=0
env -u http_proxy -u HTTP_PROXY -u https_proxy -u HTTPS_PROXY -u all_proxy -u ALL_PROXY \
    "$app/lorvane" "$argument" || status=$?
say "the launcher exited with status $status"

for _ in $(seq 1 50); do
    [ -f "$app/started-with.txt" ] && break
    sleep 0.1
done

say "after: the installed copy"
show_digests
stale=0
for file in "${files[@]}"; do
    [ "$(digest_of "$app/$file")" = "$(digest_of "$release/$file")" ] || stale=$((stale + 1))
done

echo
if [ "$stale" -eq 0 ]; then
    echo "every file is up to date"
else
    echo "$stale file(s) were not refreshed"
fi
if [ -f "$app/started-with.txt" ]; then
    echo "$main_program was started with: $(cat "$app/started-with.txt")"
else
    echo "$main_program was not started"
fi
[ "$stale" -eq 0 ] && [ "$(cat "$app/started-with.txt" 2>/dev/null)" = "$argument" ]
