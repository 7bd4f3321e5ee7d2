# Under KDE's KWin (6), where it is installed: KWin's title bar and the
# desktop entry; the picture exact at 100 % and exactly doubled at 200 %;
# every pixel in the buffer at 125 %; a close; KWin gone in the walk.
command -v kwin_wayland >/dev/null || { echo "no KWin here"; exit 77; }
[ "$(kwin_wayland --version | grep -o ' [0-9]*' | head -1)" -ge 6 ] || { echo "KWin before 6"; exit 77; }
# Classic SDL opens an X11 window, under KDE as under openbox and sway, tested there.
[ "$sdl" = sdl12-compat ] || { echo "classic SDL: no Wayland window"; exit 77; }
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
start_bus DBUS_SESSION_BUS_ADDRESS
# Starts KWin headless, with XWayland, on a screen of the size in pixels, at
# the scale. Without a GPU it draws on its X11 backend, into an Xvfb of the
# screen's size, whose root window is then the screen; it keeps the scale in
# a configuration of its own, and runs a program once up, in the
# environment it gives its programs.
start_kwin() { # name, size, scale
    local w=${2%x*} h=${2#*x}
    start_xvfb 24 "$2"
    screen=$DISPLAY
    mkdir "$work/$1"
    printf '[{"name": "outputs", "data": [{"connectorName": "X11-0", "scale": %s, "mode": {"width": %s, "height": %s,
        "refreshRate": 60000}}]}, {"name": "setups", "data": [{"lidClosed": false, "outputs": [{"enabled": true,
        "outputIndex": 0, "position": {"x": 0, "y": 0}, "priority": 0}]}]}]' "$3" "$w" "$h" \
        >"$work/$1/kwinoutputconfig.json"
    printf '#!/bin/sh\nenv >%s/env.new && mv %s/env.new %s/env\n' "$work/$1" "$work/$1" "$work/$1" >"$work/$1/started"
    chmod +x "$work/$1/started"
    XDG_CONFIG_HOME=$work/$1 QT_LOGGING_RULES="js.debug=true;kwin_scripting.debug=true" kwin_wayland \
        --x11-display "$screen" --width "$(awk "BEGIN {print int($w / $3 + 0.5)}")" \
        --height "$(awk "BEGIN {print int($h / $3 + 0.5)}")" --scale "$3" --xwayland --no-lockscreen \
        "$work/$1/started" >"$work/$1.log" 2>&1 &
    servers+=($!)
    echo $! >"$work/$1.server"
    wait_until 120 "KWin to start" started "$1"
    export WAYLAND_DISPLAY=$(sed -n 's/^WAYLAND_DISPLAY=//p' "$work/$1/env") DISPLAY=$(sed -n 's/^DISPLAY=//p' "$work/$1/env")
    kwin_log=$work/$1.log
}
# Whether KWin has started its session; else the last line of its log.
started() { test -s "$work/$1/env" || { tail -1 "$work/$1.log"; false; }; }
# How KWin shows the window: client, entry, title bar, buffer (x, y, w, h) and scale.
kde_window() { "${desktop[@]}" kde-window "$caption" "$kwin_log"; }
# The window's picture on the screen, n screen pixels a pixel, against the
# picture held at flip 8 (flip 7's), as large.
differs_on_screen() { # x, y, scale, n
    xwd -root -silent -display "$screen" | convert xwd:- "$work/screen.png"
    window_differs "$work/screen.png" "$((1322 * $4))x$((600 * $4))+$(awk "BEGIN {print int($1 * $3 + 0.5)}")+$(
        awk "BEGIN {print int($2 * $3 + 0.5)}")" "$work/7.bgra" "$4"
}
walk_headless
wanted="wayland $(basename "$tests"/../data/*.desktop .desktop) true"

for scale in 1 2; do
    start_kwin "kwin$scale" "$((1600 * scale))x$((900 * scale))" "$scale"
    start kde $quick NORVALE_EVENTS= NORVALE_SKIP_PAUSES= NORVALE_HOLD_AT_FLIP=8:"$work/go$scale" NORVALE_DUMP_STEPS="$work"
    wait_for kde held
    read -r client entry decorated x y w h _ < <(kde_window)
    what="${scale}00 %"
    check "$what: a native window with KWin's title bar, of the desktop entry (got $client $entry $decorated)" \
        test "$client $entry $decorated" = "$wanted"
    differ=$(differs_on_screen "$x" "$y" "$scale" "$scale")
    check "$what: exactly its picture, $scale x $scale screen pixels a pixel ($differ pixels differ)" test "$differ" = 0
    "${desktop[@]}" kde-close "$caption" "$kwin_log" >/dev/null
    closed_in_the_walk kde "$work/go$scale" "$what"
    # One KWin at a time holds its name on the bus.
    kill "$(cat "$work/kwin$scale.server")"
    wait_until 10 "KWin to end" eval '! kill -0 "$(cat "$work/kwin$scale.server")" 2>/dev/null'
done

# At 125 %, a buffer that holds every pixel; then KWin killed in the walk.
start_kwin kwin125 1920x1080 1.25
start lost $quick NORVALE_EVENTS= NORVALE_SKIP_PAUSES= NORVALE_HOLD_AT_FLIP=8:"$work/go125"
wait_for lost held
read -r client entry decorated x y w h _ < <(kde_window)
read -r bw bh < <(buffer_of "$w" "$h" 1.25)
check "125 %: a buffer of $bw x $bh screen pixels, for every pixel of 1322 x 600" test "$bw" -ge 1322 -a "$bh" -ge 600
touch "$work/go125"
wait_for lost flip n 11
kill_compositor KILL "$(cat "$work/kwin125.server")"
ends_without_display lost "KWin killed (SIGKILL) in the walk" "$went_away"
