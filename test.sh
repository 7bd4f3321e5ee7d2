#!/bin/bash
# Builds norvale and runs the tests that say whether it works here, once on
# each SDL 1.2 this system offers: the one libsdl1.2-dev builds against
# (classic SDL 1.2 up to Debian 12, sdl12-compat from Debian 13 on), and
# sdl12-compat beside it where the archive has that as libsdl1.2-compat
# (Debian 12). Installs what they need first.
# Usage: ./test.sh [--all]
#   --all  also the checked runs: the sanitizers, memcheck, the Debian
#          package and the arm64 build, for releases and CI
set -euo pipefail
cd "$(dirname "$0")"
all=false
case "${1:-}" in
    "") ;;
    --all) all=true ;;
    *) echo "usage: $0 [--all]" >&2; exit 2 ;;
esac
packages=(cmake make g++ libsdl1.2-dev libgtest-dev)
options=(-DNORVALE_SYSTEM_TESTS=ON -DNORVALE_CHECKED_RUNS=ON)
debian=false
command -v apt-get >/dev/null && command -v dpkg-query >/dev/null && debian=true
if $debian; then
    scripts/install-packages "${packages[@]}" \
        xvfb xwayland xauth x11-utils iproute2 x11-apps imagemagick openbox xdotool wmctrl \
        python3-xlib python3-dbus python3-gi dbus-daemon sway grim
    amd64=false
    [ "$(dpkg --print-architecture)" = amd64 ] && amd64=true
    # On amd64 the kernel's plain x86-64 build runs on an emulated processor.
    $amd64 && scripts/install-packages qemu-user
    if $all; then
        scripts/install-packages dpkg-dev file lintian desktop-file-utils man-db appstream valgrind
        # On amd64 the checked runs also cross-build for arm64 and run that under an emulator.
        $amd64 && scripts/install-packages g++-aarch64-linux-gnu
    fi
else
    # The real desktops and the checked runs are set up from Debian's
    # packages: elsewhere the tests a distribution's build runs.
    $all && { echo "--all needs Debian's packages (apt)" >&2; exit 1; }
    scripts/install-packages "${packages[@]}"
    options=()
fi
# Which SDL 1.2 the system builds against, told by its version: classic is
# 1.2.15, sdl12-compat 1.2.50 on.
patch=$(printf '#include <SDL/SDL_version.h>\nSDL_PATCHLEVEL\n' | c++ -E -P -x c++ - | tail -1)
system=classic
[ "$patch" -ge 50 ] && system=sdl12-compat
cmake -S . -B "build-test/$system" -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
trees=("$system")
if $debian && [ "$system" = classic ] && apt-cache show libsdl1.2-compat >/dev/null 2>&1; then
    scripts/install-packages libsdl1.2-compat
    library=$(scripts/sdl12-compat-library)
    if [ -n "$library" ]; then
        # Its headers cannot be installed beside classic's: they are unpacked.
        scripts/sdl12-compat-headers build-test/sdl12-compat-dev
        cmake -S . -B build-test/sdl12-compat -DCMAKE_BUILD_TYPE=Release -DNORVALE_SYSTEM_TESTS=ON \
            -DSDL_INCLUDE_DIR="$PWD/build-test/sdl12-compat-dev/usr/include/SDL" \
            -DSDL_LIBRARY="$library" >/dev/null
        trees+=(sdl12-compat)
    fi
fi
scripts/install-libdecor-plugin
for tree in "${trees[@]}"; do
    echo "building build-test/$tree"
    cmake --build "build-test/$tree" -j"$(nproc)" >/dev/null
done
echo "testing on: ${trees[*]}$($debian || echo ', without the real desktops (Debian only)')$($all || echo ', without the checked runs (--all)')"
# One run over every build, so they share the cores. Twice as many tests as
# cores run at once: the real-desktop tests mostly wait on a display, so
# the cores stay busy (on two cores the tests took 130 s so, 150 s with one
# a core; beside stress-ng --cpu 2, 161 s and 250 s).
echo "subdirs(${trees[*]})" >build-test/CTestTestfile.cmake
cd build-test
only=(-LE checked)
$all && only=()
exec ctest --output-on-failure -j"$(($(nproc) * 2))" "${only[@]}"
