# In a Wayland session with XWayland, as KDE offers (sway, headless): a native
# window on sdl12-compat, known by the desktop entry's id; an X11 one on
# classic SDL, which has none where the session has no X display. Every pixel
# at 125 %. The compositor gone, at rest and in the walk.
# sway refuses to run as root: as root, it and the program run as nobody,
# from copies in the test's folder, made theirs.
as_user=()
[ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups) && chown nobody:nogroup "$work"
cp "$norvale" "$seam" "$work/"
norvale=$work/$(basename "$norvale") seam=$work/$(basename "$seam")
id=$(basename "$tests"/../data/*.desktop .desktop)
# No libdecor plugin: sway draws the title bar itself (as KDE does).
mkdir "$work/no-plugins"
# Starts sway headless on a screen of the size, at the scale, with XWayland;
# session is then the environment a program in it gets, but DISPLAY.
start_sway() { # name, size, scale
    local home=$work/$1
    mkdir -p "$home/run" && chmod 700 "$home/run"
    # Tiled, sway would stretch the window over the whole screen, and
    # sdl12-compat scale the picture into it: floating, it is shown as it is.
    printf '%s\n' 'xwayland force' "exec echo \$DISPLAY >$home/display" "output HEADLESS-1 resolution $2 scale $3" \
        "for_window [app_id=\"$id\"] floating enable" "for_window [class=\"$entry\"] floating enable" >"$home/config"
    [ ${#as_user[@]} = 0 ] || chown -R nobody:nogroup "$home"
    session=(env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/run" LC_ALL=C.UTF-8 TERM=xterm
        LIBDECOR_PLUGIN_DIR="$work/no-plugins")
    "${as_user[@]}" "${session[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        sway -c "$home/config" >"$work/$1.log" 2>&1 &
    servers+=($!)
    echo $! >"$work/$1.server"
    wait_until 10 "sway's socket" compgen -G "$home/run/sway-ipc.*.sock"
    wait_until 10 "sway's XWayland" test -s "$home/display"
    session+=(WAYLAND_DISPLAY="$(basename "$(ls "$home"/run/wayland-? | head -1)")" SWAYSOCK="$(ls "$home"/run/sway-ipc.*.sock)")
}
in_session() { "${as_user[@]}" "${session[@]}" "$@"; }
# A walk of the quick seed in the session, with its pauses (in which
# sdl12-compat shows what it put off showing), closed by the test alone.
start_in_session() { # name, settings...
    launch "$1" "${as_user[@]}" "${session[@]}" $(walk_env "$1" $quick) NORVALE_EVENTS= NORVALE_SKIP_PAUSES= "${@:2}" \
        LD_PRELOAD="$seam" env -u SDL_VIDEODRIVER "$norvale"
}
# The window of the program, as sway has it: its app_id (or X class), its
# title, where its contents lie (x, y, width, height) and its shell, a line each.
sway_window() { in_session swaymsg -t get_tree | /usr/bin/python3 "$tests/desktop.py" sway-window "$(pid_of "$1")"; }
# Classic SDL's window is an X11 one, through XWayland: Xlib speaks.
said=
[ "$sdl" = sdl12-compat ] && said=$went_away

start_sway sway 1400x700 1
check "sway runs headless, with XWayland on display $(cat "$work/sway/display") (${session[*]: -2})" \
    in_session swaymsg -t get_version
# Where the session has no X display (with a terminal, classic SDL could
# fall back to drawing in text).
if [ "$sdl" = classic ]; then
    in_session env -u SDL_VIDEODRIVER "$norvale" >"$work/alone.out" 2>/dev/null
    check "classic SDL in a session with no X display: status 1 (got $?), nothing printed" test $? = 1 -a ! -s "$work/alone.out"
fi
session+=(DISPLAY="$(cat "$work/sway/display")")

walk_headless
start_in_session wayland NORVALE_HOLD_AT_FLIP=8:"$work/go" NORVALE_DUMP_STEPS="$work"
# Held at flip 8, the window shows flip 7.
wait_for wayland held
mapfile -t shown < <(sway_window wayland)
shell=xdg_shell
[ "$sdl" = classic ] && shell=xwayland id=$entry
check "a window of the session's $shell (got ${shown[6]:-no window})" test "${shown[6]:-}" = "$shell"
check "the window's app_id or class is the desktop entry's ($id; got ${shown[0]:-})" test "${shown[0]:-}" = "$id"
check "the caption is shown in UTF-8 (got ${shown[1]:-})" test "${shown[1]:-}" = "$caption"
check "the window is 1322 x 600 (got ${shown[4]:-}x${shown[5]:-})" test "${shown[4]:-}x${shown[5]:-}" = 1322x600
in_session grim "$work/shot.png"
differ=$(window_differs "$work/shot.png" "1322x600+${shown[2]:-0}+${shown[3]:-0}" "$work/7.bgra" 1)
check "the window shows the picture of the walk ($differ pixels differ)" test "$differ" = 0
in_session swaymsg "[pid=$(pid_of wayland)] kill" >/dev/null
closed_in_the_walk wayland "$work/go" "sway"
check "the quit came after the walk, and the program ended on it" ended_on_the_close "$work/wayland.record"

start_in_session rest NORVALE_SKIP_PAUSES=1
wait_for rest poll
kill_compositor TERM "$(cat "$work/sway.server")"
ends_without_display rest "sway ended (SIGTERM) at rest" "$said"

# At 125 %, the buffer holds every pixel: SDL makes it the window's size in
# the desktop's units times 1.25, rounded.
start_sway fractional 1920x1080 1.25
session+=(DISPLAY="$(cat "$work/fractional/display")")
start_in_session fractional NORVALE_HOLD_AT_FLIP=8:"$work/go-fractional"
wait_for fractional held
mapfile -t shown < <(sway_window fractional)
read -r bw bh < <(buffer_of "${shown[4]:-0}" "${shown[5]:-0}" 1.25)
[ "$sdl" = sdl12-compat ] && check "at 125 %, a buffer of $bw x $bh for a window of ${shown[4]:-} x ${shown[5]:-}: every pixel" \
    test "$bw" -ge 1322 -a "$bh" -ge 600
# Killed where the program has made sure that the compositor is there and
# the library is about to show a step.
kill_compositor KILL "$(cat "$work/fractional.server")"
touch "$work/go-fractional"
ends_without_display fractional "sway killed (SIGKILL) in the walk" "$said"
