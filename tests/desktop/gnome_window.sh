# Under GNOME Shell, where it is installed, at 100 % and 200 %: a title bar,
# native only where a libdecor plugin draws it, and every window pixel an
# exact block of screen pixels, as large as at 100 % where that fits. The
# shell gone, in the walk and at rest.
# GNOME Shell as Debian 13 and 14 have it, headless, on a 3200 x 1800
# screen, with XWayland, on buses of the test's own (one stands in for the
# system bus); with --unsafe-mode it tells the test how it shows the
# window. It counts the menu entry only where its program is on PATH. Its
# settings, caches and state go to the test's folder, not the user's home,
# and none is left from a run before.
command -v gnome-shell >/dev/null || { echo "no GNOME Shell here"; exit 77; }
export HOME=$work XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work XDG_CURRENT_DESKTOP=GNOME PATH=$work:$PATH
mkdir -m 700 "$XDG_RUNTIME_DIR" && mkdir "$work/applications" "$work/no-plugins"
cp "$tests"/../data/*.desktop "$work/applications/" && ln -s "$norvale" "$work/norvale"
start_bus DBUS_SESSION_BUS_ADDRESS
start_bus DBUS_SYSTEM_BUS_ADDRESS
# Whether the shell has started; else the last line of its log. Its first
# start on a new system, which makes caches, may take a minute or more.
gnome_ready() { [ "$("${desktop[@]}" gnome-ready - 2>/dev/null)" = True ] || { tail -1 "$work/$1.log"; false; }; }
start_gnome() { # name
    gnome-shell --wayland --headless --virtual-monitor 3200x1800 --unsafe-mode >"$work/$1.log" 2>&1 &
    servers+=($!)
    echo $! >"$work/$1.server"
    wait_until 120 "GNOME Shell to start" gnome_ready "$1"
    export WAYLAND_DISPLAY=wayland-0 XAUTHORITY=$(ls -t "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* | head -1)
    export DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\),.*/\1/p' "$work/$1.log")
    check "GNOME Shell runs headless, with XWayland on $DISPLAY" test -n "$DISPLAY"
}

walk_headless
start_gnome shell
# No plugin: as where none is installed.
for plugins in "$work/no-plugins" ""; do
    for scale in 1 2; do
        "${desktop[@]}" gnome-scale "$scale"
        rm -f "$work/go"
        start gnome $quick NORVALE_EVENTS= NORVALE_SKIP_PAUSES= NORVALE_HOLD_AT_FLIP=8:"$work/go" \
            NORVALE_DUMP_STEPS="$work" ${plugins:+LIBDECOR_PLUGIN_DIR=$plugins}
        wait_for gnome held
        read -r client entry frame x y w h stage < <("${desktop[@]}" gnome-window "$caption")
        # The stage is in screen pixels (GNOME 48) or in the desktop's units (50).
        "${desktop[@]}" gnome-shot "$work/screen.png"
        f=$(($(identify -format %w "$work/screen.png") / ${stage:-1}))
        n=$((w * f / 1322)) want="x11 1"
        [ -z "$plugins" ] && [ "$sdl" = sdl12-compat ] && want="wayland $scale"
        what="${plugins:+no }libdecor plugin, ${scale}00 %: $client window, of $entry, $n x $n pixels a pixel"
        check "$what: native with a plugin (sdl12-compat), n the scale; else X11, n = 1; a title bar ($frame over $h)" \
            test "$client $n $entry" = "$want $(basename "$tests"/../data/*.desktop)" -a "$frame" -gt "$h"
        differ=$(window_differs "$work/screen.png" "$((w * f))x$((h * f))+$((x * f))+$((y * f))" "$work/7.bgra" $n)
        check "$what: exactly its picture ($differ pixels differ)" test "$differ" = 0
        "${desktop[@]}" gnome-close "$caption" >/dev/null
        closed_in_the_walk gnome "$work/go" "$what"
    done
done

# The shell gone: killed in the walk, with its real pauses; ended at rest.
start lost $quick NORVALE_EVENTS= NORVALE_SKIP_PAUSES=
wait_for lost flip n 8
# A native window's title bar is GTK's (libdecor's plugin), which reads the
# display within the library's calls too and, meeting the loss first, ends
# the program itself. An X11 window's, GNOME's: Xlib speaks.
client=$("${desktop[@]}" gnome-window "$caption" | cut -d' ' -f1)
said=
[ "$client" = wayland ] && said="$went_away|Error reading events from display"
kill_compositor KILL "$(cat "$work/shell.server")"
ends_without_display lost "GNOME Shell killed (SIGKILL) in the walk, a $client window" "$said"
start_gnome again
start rest $quick NORVALE_EVENTS=
wait_for rest poll
kill_compositor TERM "$(cat "$work/again.server")"
ends_without_display rest "GNOME Shell ended (SIGTERM) at rest, a $client window" "$said"
