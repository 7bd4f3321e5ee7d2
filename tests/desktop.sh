#!/bin/bash
# The program on real desktops. Each part is a file of its own in desktop/,
# named for it, which runs after the helpers below; CMake makes a test of
# every file there, so a new part is a new file. A part starts what it needs
# (an X server, a window manager, a compositor, a bus), starts the program,
# and checks what it sees with check (common.sh). A wait that runs out fails
# the part at once, saying what it waited for.
# Usage: desktop.sh NORVALE SEAM classic|sdl12-compat PART
# (KEEP=1 keeps the part's folder, with what its programs left there.)
set -u
norvale=$1 seam=$2 sdl=$3 part=$4
work=$(mktemp -d)
. "$(dirname "$0")/common.sh"
[ -f "$tests/desktop/$part.sh" ] || { echo "no part $part" >&2; exit 2; }
export LC_ALL=C.UTF-8
servers=()
cleanup() {
    for pid in $(cat "$work"/*.pid 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
    for server in "${servers[@]}"; do kill "$server" 2>/dev/null; done
    [ -n "${KEEP:-}" ] || rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }
}
trap cleanup EXIT
# Fails the part, saying why, from a command substitution too.
exec 9>&1
trap 'exit 1' USR1
fail() {
    echo "FAILED: $*" >&9
    kill -USR1 $$
    exit 1
}

# Waits until the command succeeds, trying every tenth of a second; after
# SECONDS by the clock, fails, saying what it waited for and what the
# command last printed.
wait_until() { # seconds, what, command...
    local until=$((${EPOCHREALTIME/./} + $1 * 1000000)) seen
    until seen=$("${@:3}"); do
        [ "${EPOCHREALTIME/./}" -lt "$until" ] || fail "waited $1 s for $2${seen:+ (last: $seen)}"
        sleep 0.1
    done
}

# ---- The program ------------------------------------------------------------

# Runs a command in the background as the test's program NAME: its trace goes
# to $work/NAME.out (nowhere for NAME closed), its standard error to
# $work/NAME.err, its process number to $work/NAME.pid and, once it has
# ended, its exit status to $work/NAME.status.
launch() { # name, command...
    local name=$1
    rm -f "$work/$name".{record,pid,status}
    (
        if [ "$name" = closed ]; then "${@:2}" >&- 2>"$work/$name.err" &
        else "${@:2}" >"$work/$name.out" 2>"$work/$name.err" &
        fi
        echo $! >"$work/$name.pid"
        wait $!
        echo $? >"$work/$name.status.new" && mv "$work/$name.status.new" "$work/$name.status"
    ) &
}
# Starts a walk of a seed in a window on the display the program finds
# (DISPLAY, WAYLAND_DISPLAY; no driver named), as the tests walk (the pauses
# skipped, a close at the first poll) unless the settings given say
# otherwise; its record goes to $work/NAME.record.
start() { # name, seed, settings...
    launch "$1" env $(walk_env "$1" "$2") "${@:3}" LD_PRELOAD="$seam" env -u SDL_VIDEODRIVER "$norvale"
}
# With its real pauses, and no close but the test's own: a walk of 69 steps
# and 21 s of pauses, long enough for the pings and the close below.
start_real() { start "$1" 145 NORVALE_SKIP_PAUSES= NORVALE_EVENTS=; }
# A short walk (30 steps), for the checks that need no more.
quick=194
pid_of() { # name
    wait_until 10 "the process number of $1" test -s "$work/$1.pid"
    cat "$work/$1.pid"
}
# Waits for the program to end; prints its exit status.
finish() { # name, seconds
    wait_until "$2" "$1 to end" test -e "$work/$1.status"
    cat "$work/$1.status"
}
# Whether the record has a line of a kind (with a field of a value, if given).
record_has() { # name, kind, [key, value]
    record_awk "\$1 == \"$2\" && (\"${3:-}\" == \"\" || field(\"${3:-}\") == \"${4:-}\") {found = 1} END {exit !found}" \
        "$work/$1.record" 2>/dev/null
}
# Waits for such a line; fails if the program ends first, or after five minutes.
wait_for() { # name, kind, [key, value]
    wait_until 300 "a line '${*:2}' in the record of $1" has_or_ended "$@"
    record_has "$@" || fail "$1 ended (status $(cat "$work/$1.status")) before a line '${*:2}' in its record"
}
has_or_ended() { record_has "$@" || test -e "$work/$1.status"; }
# The steps a record shows: two flips before the walk, three a step.
steps_of() { echo $((($(grep -c '^flip ' "$1") - 2) / 3)); }
# The frames a record shows up to the quit wait (a window shown again later adds one).
walk_flips() { sed '/^poll$/q' "$1" | grep '^flip '; }
# The program ended on the one close made, after the walk, and nothing else
# reached it. How soon depends on how fast the display passes on the input
# it holds for the program: under load, a few rests may come first.
ended_on_the_close() { # record
    local after
    after=$(sed -n '/^poll$/,$p' "$1" | grep -v '^rest ' | tr '\n' ' ')
    echo "after the walk: $(grep -c '^rest ' "$1") rests, then the close"
    [ "$after" = "poll event type=12 exit " ] || { echo "after the walk: $after"; return 1; }
}
# A walk of the quick seed with no window, to compare the others with.
walk_headless() { # [NAME=VALUE...]
    walk headless $quick "$@" env LD_PRELOAD="$seam" "$norvale"
    check "headless walk: status 0 (got $(cat "$work/headless.status"))" walked headless
}
# A program held in the walk, closed by the desktop, let go: it ends with
# status 0 after the walk, whose trace is the walk's with no window.
closed_in_the_walk() { # name, file that lets it go, what
    local status
    touch "$2"
    status=$(finish "$1" 120)
    check "$3: closed in the walk, status 0 after it (got $status)" test "$status" = 0
    check "$3: the trace of the walk with no window" same "$work/headless.out" "$work/$1.out"
}
# The buffer SDL gives a window of W x H in the desktop's units at a scale:
# each times the scale, rounded to the nearest.
buffer_of() { awk "BEGIN {print int($1 * $3 + 0.5), int($2 * $3 + 0.5)}"; } # w, h, scale
# Kills the compositor (its process) by a signal; the time is kept for
# ends_without_display.
kill_compositor() { # signal, process
    kill -"$1" "$2"
    echo "${EPOCHREALTIME/./}" >"$work/killed_at"
}
# The compositor the program's window was on having gone, the program ends
# with status 1, saying so in a line that matches the pattern, where one is
# given (an X11 window's is Xlib's), and what it has printed of its trace is
# whole.
ends_without_display() { # name, what, [pattern]
    local status
    status=$(finish "$1" 30)
    echo "$2: status $status after $(((${EPOCHREALTIME/./} - $(cat "$work/killed_at")) / 1000)) ms;" \
        "stderr: $(tail -c 300 "$work/$1.err")"
    check "$2: status 1 (got $status)" test "$status" = 1
    [ -n "${3:-}" ] && check "$2: it says the display went away" grep -qE "$3" "$work/$1.err"
    check "$2: the trace so far, in whole lines ($(wc -l <"$work/$1.out"))" starts_headless "$work/$1.out"
}
# What the program says then.
went_away='^norvale: the display went away$'
# Whether a trace is the start of the headless walk's, in whole lines.
starts_headless() { # trace
    [ -z "$(tail -c 1 "$1")" ] && cmp -s "$1" <(head -c "$(wc -c <"$1")" "$work/headless.out")
}

# ---- Pictures ---------------------------------------------------------------

# A window's picture as the seam dumps it (raw 32-bit rows), as a PNG, after
# ImageMagick's options if any.
dump_to_png() { convert -size 1322x600 -depth 8 "bgra:$1" -alpha off "${@:2}"; }
# How many pixels two pictures differ in, by more than a fuzz (default:
# none; ImageMagick 7 adds the normalised count in brackets: "0 (0)").
pixels_differ() { compare -metric AE -fuzz "${3:-0}" "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# How many pixels a part of a screenshot (WxH+X+Y) differs in from a dumped
# picture enlarged n-fold, each of its pixels n x n.
window_differs() { # screenshot, geometry, dump, n
    convert "$1" -crop "$2" +repage "$work/window.png"
    dump_to_png "$3" -scale "$(($4 * 100))%" "$work/enlarged.png"
    pixels_differ "$work/window.png" "$work/enlarged.png"
}
# Whether an X window shows a picture, to within a fuzz; prints how many pixels differ.
shows_now() { # window, picture, [fuzz]
    local differ
    xwd -id "$1" -silent | convert xwd:- "$work/shown.png"
    differ=$(pixels_differ "$work/shown.png" "$2" "${3:-0}")
    echo "$differ pixels differ"
    [ "$differ" = 0 ]
}
# Waits up to a minute for it.
shows() { wait_until 60 "the window to show $(basename "$2")" shows_now "$@"; }

# ---- X11 --------------------------------------------------------------------

# Starts an Xvfb of the given depth (and size: 1400x700, which holds the
# window and its frame) on a free display, local unless told otherwise;
# sets DISPLAY, and its process number in $work/xvfb.pid.
start_xvfb() { # depth, [size, [Xvfb's options]]
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "${2:-1400x700}x$1" -nolisten tcp "${@:3}" -noreset 3>"$work/display" 2>>"$work/xvfb.log" &
    servers+=($!)
    echo $! >"$work/xvfb.server"
    wait_until 30 "Xvfb to give a display" test -s "$work/display"
    export DISPLAY=:$(cat "$work/display")
}
# Starts openbox on the display, and checks that it manages it: without a
# window manager much would pass having tested nothing.
start_openbox() {
    openbox >>"$work/openbox.log" 2>&1 &
    servers+=($!)
    wait_until 10 "openbox to manage the display" window_manager Openbox
}
window_manager() { # name
    wmctrl -m 2>&1 | head -1
    wmctrl -m 2>/dev/null | grep -qx "Name: $1"
}
# The program's window, as the window manager knows it.
window_of_norvale() {
    wait_until 60 "a window of class norvale" xdotool search --class '^norvale$'
    xdotool search --class '^norvale$' | head -1
}
# The X class the desktop finds the window's menu entry by.
entry=$(sed -n 's/^StartupWMClass=//p' "$tests"/../data/*.desktop)
caption='Множества Жюлиа для точек, стремящихся к границе множества Мандельброта'

# ---- Buses ------------------------------------------------------------------

# Starts a bus of the test's own, and sets the variable that names it.
start_bus() { # variable
    dbus-daemon --session --nofork --print-address=3 3>"$work/$1" 2>>"$work/bus.log" &
    servers+=($!)
    wait_until 10 "a bus for $1" test -s "$work/$1"
    export "$1=$(head -1 "$work/$1")"
}
# Debian's own Python, with its Xlib and D-Bus modules.
desktop=(/usr/bin/python3 "$tests/desktop.py")
# A session bus of the test's own, where a stand-in for the desktop's
# screen-saver service logs every hold asked for; no run reaches the bus of
# the desktop the suite may run on.
start_screensaver_service() {
    start_bus DBUS_SESSION_BUS_ADDRESS
    "${desktop[@]}" screensaver-service "$work/screensaver.log" 2>>"$work/bus.log" &
    servers+=($!)
    wait_until 30 "a stand-in screen-saver service on a session bus of its own" grep -q ready "$work/screensaver.log"
}

. "$tests/desktop/$part.sh"
[ "$failures" = 0 ]
