#!/bin/bash
# The Debian package, made by cpack from this build: lintian finds no error
# or warning in it, its desktop entry, software-centre metadata, manual page
# and icons are sound, apt can install it here, a build of the same source in
# another folder, later, gives the same bytes (and so does the source
# package), and the program it carries walks headless exactly as the built
# one does, on the system's SDL 1.2 and on sdl12-compat where that is
# installed beside it.
# Usage: package.sh SOURCE-DIR BUILD-DIR NORVALE SEAM
set -u
source=$1 build=$2 norvale=$3 seam=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/common.sh"
# The binary and source packages of a build into a folder, with the files'
# times taken from the source, as the README's commands make them.
packages() { # build, folder
    for config in CPackConfig CPackSourceConfig; do
        env -u SOURCE_DATE_EPOCH cpack --config "$1/$config.cmake" -B "$2" >>"$work/cpack.log" 2>&1 ||
            cat "$work/cpack.log"
    done
}

packages "$build" "$work/first"
deb=$(ls "$work"/first/norvale_*_*.deb)
tarball=$work/first/norvale-$(dpkg-deb -f "$deb" Version).tar.gz
check "cpack made $(basename "$deb") and $(basename "$tarball")" test -f "$deb" -a -f "$tarball"
lintian --fail-on error,warning --pedantic --display-info "$deb" >"$work/lintian" 2>&1
status=$?
echo "lintian $(lintian --version | cut -d' ' -f2) says:"; grep -v '^running with root' "$work/lintian"
check "lintian finds no error or warning" test "$status" = 0
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
check "apt can install it here" sh -c "apt-get install -s -qq '$deb' >'$work/apt' 2>&1 || ! cat '$work/apt'"

cmake -S "$source" -B "$work/again" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/again" -j"$(nproc)" >/dev/null
packages "$work/again" "$work/second"
for package in "$deb" "$tarball"; do
    name=$(basename "$package")
    check "built again elsewhere: the same $name (sha256 $(sha256sum <"$package" | cut -c1-64))" \
        cmp "$package" "$work/second/$name"
done

# Hardened by default, as built here; built as a distribution builds, with
# flags of its own, which win where they choose and leave the rest as it is.
flags="-O2 -fno-stack-protector -fcf-protection=none -Wp,-D_FORTIFY_SOURCE=3"
CXXFLAGS=$flags LDFLAGS=-Wl,-z,norelro,-z,lazy cmake -S "$source" -B "$work/flags" -DCMAKE_BUILD_TYPE=None \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/flags" -j"$(nproc)" >"$work/flags.log" 2>&1
hardening() { # program
    nm -D "$1" | grep -qw __stack_chk_fail && echo canaries
    objdump -d --disassemble=main "$1" | grep -qw endbr64 && echo marks
    objdump -d "$1" | grep -q 'or.*$0x0,(%[re]sp)' && echo probes
    readelf -lW "$1" | grep -qw GNU_RELRO && echo relro
    readelf -dW "$1" | grep -qw BIND_NOW && echo now
}
# Control-flow marks and the probes this looks for are amd64's.
marks= probes=
[ "$(uname -m)" = x86_64 ] && marks=" marks" probes=" probes"
plain=$(hardening "$norvale" | xargs) theirs=$(hardening "$work/flags/norvale" | xargs)
check "hardened, built with no flags ($plain)" test "$plain" = "canaries$marks$probes relro now"
check "built with $flags -Wl,-z,norelro,-z,lazy: as they choose ($theirs), with no warning" \
    test "$theirs" = "${probes# }" -a -z "$(grep -i warning "$work/flags.log")"

# Built as Ubuntu, Fedora and Arch build, with link-time optimisation (here
# Ubuntu's flags), tests included; its default tests run as a distribution's
# build runs them, offline and with no display.
(eval "$(DEB_BUILD_OPTIONS=optimize=+lto dpkg-buildflags --export=sh)"
    CXXFLAGS="$CXXFLAGS $CPPFLAGS" cmake -S "$source" -B "$work/lto" -DCMAKE_BUILD_TYPE=None &&
    cmake --build "$work/lto" -j"$(nproc)") >"$work/lto.log" 2>&1
status=$?
grep -i -m 20 -e warning -e error "$work/lto.log"
check "built with Ubuntu's flags, link-time optimisation: status $status, with no warning" \
    test "$status" = 0 -a -z "$(grep -i warning "$work/lto.log")"
# Offline: in a network namespace of their own, which root may make, and
# others in a user namespace of their own; a chroot or a container may allow
# neither, and then they run as they are.
offline=(unshare -n)
[ "$(id -u)" = 0 ] || offline=(unshare -rn)
"${offline[@]}" true 2>/dev/null || offline=()
env -u DISPLAY -u WAYLAND_DISPLAY "${offline[@]}" ctest --test-dir "$work/lto" -j"$(nproc)" --output-on-failure \
    >"$work/lto.ctest" 2>&1
status=$?
[ "$status" = 0 ] || tail -40 "$work/lto.ctest"
check "its default tests, ${offline[*]:-with the network (no namespace may be made here)}: status $status, $(
    grep -h 'tests passed' "$work/lto.ctest")" test "$status" = 0
lto=$(hardening "$work/lto/norvale" | xargs)
check "hardened as with no flags ($lto)" test "$lto" = "$plain"

root=$work/root
dpkg-deb -x "$deb" "$root"
check "the desktop entry is valid" desktop-file-validate "$root"/usr/share/applications/*.desktop
# The network is not asked whether the homepage answers: CI has none.
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --pedantic --no-net "$metainfo" >"$work/appstream" 2>&1
status=$?
echo "appstreamcli $(appstreamcli --version | grep -o '[0-9.]*$') says:"; cat "$work/appstream"
check "the software-centre metadata is valid" test "$status" = 0
version=$(dpkg-deb -f "$deb" Version)
check "the metadata names this release, $version ($(grep -o '<release version="[^"]*"' "$metainfo"))" \
    grep -q "<release version=\"$version\"" "$metainfo"
check "the metadata launches the desktop entry ($(grep -o '<launchable[^<]*' "$metainfo"))" \
    test -f "$root/usr/share/applications/$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")"
man --warnings -l "$root/usr/share/man/man6/norvale.6.gz" >"$work/man" 2>"$work/man.err"
check "the manual page renders ($(wc -l <"$work/man") lines), with no warning: $(cat "$work/man.err")" \
    test -s "$work/man" -a ! -s "$work/man.err"
for size in 48 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x$size/apps/norvale.png
    got=$(identify -format %wx%h "$icon" 2>&1)
    check "the ${size}x$size icon (got $got)" test "$got" = "${size}x$size"
done
kind=$(file -b "$root/usr/bin/norvale")
check "the program is stripped ($(grep -o '[a-z ]*stripped' <<<"$kind"))" grep -q ', stripped' <<<"$kind"
sections=$(readelf -S "$root/usr/bin/norvale")
check "the program carries no .comment section ($(grep -c ' \.comment ' <<<"$sections") found)" \
    sh -c "echo '$sections' | grep -q ' .text ' && ! echo '$sections' | grep -q ' .comment '"

# Headless walks of seed 34: their traces and what each flip showed.
walk built 34 env LD_PRELOAD="$seam" "$norvale"
check "built: status 0 (got $(cat "$work/built.status"))" walked built
# A record less what tells the SDLs apart: their versions.
frames() { grep -v '^sdl ' "$work/$1.record" >"$work/$1.flips"; }
frames built
beside=$("$source/scripts/sdl12-compat-library")
for libraries in "" ${beside:+"$(dirname "$beside")"}; do
    LD_LIBRARY_PATH=$libraries walk packaged 34 env LD_PRELOAD="$seam" "$root/usr/bin/norvale"
    frames packaged
    sdl="SDL $(record_values "$work/packaged.record" sdl version)"
    check "packaged, on $sdl: status 0 (got $(cat "$work/packaged.status"))" walked packaged
    if [ -n "$libraries" ]; then
        check "the second walk ran on sdl12-compat, 1.2.50 or later (got $sdl)" \
            dpkg --compare-versions "${sdl#SDL }" ge 1.2.50
    fi
    check "packaged, on $sdl: the same trace" same "$work/built.out" "$work/packaged.out"
    check "packaged, on $sdl: the same frames" same "$work/built.flips" "$work/packaged.flips"
done

[ "$failures" = 0 ]
