# The display fails the program: it goes away in the walk; there is none;
# a Wayland one tried first is not there.
walk_headless
# The X server goes away in the middle of the walk.
start_xvfb 24
start_real lost
wait_for lost flip n 8
kill -9 "$(cat "$work/xvfb.server")"
killed_at=$(date +%s%N)
status=$(finish lost 30)
echo "X server lost: status $status after $(( ($(date +%s%N) - killed_at) / 1000000 )) ms; stderr: $(head -c 300 "$work/lost.err")"
check "X server lost: an orderly exit, no crash signal (got $status)" test "$status" -lt 128

# Without a display there is no window: status 1 and nothing printed.
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "$norvale" >"$work/none" 2>/dev/null
status=$?
check "no display: status 1 (got $status)" test "$status" = 1
check "no display: nothing on standard output" test ! -s "$work/none"

start_xvfb 24
start_openbox
# A Wayland display tried first (a libdecor plugin seems to be there)
# that is not there: the window opens on X11 instead.
mkdir -p "$work/plugins" && touch "$work/plugins/libdecor-none.so"
start gone $quick WAYLAND_DISPLAY=gone LIBDECOR_PLUGIN_DIR="$work/plugins"
status=$(finish gone 120)
check "a Wayland display that is not there: on X11, the whole walk (status $status)" \
    cmp -s "$work/gone.out" "$work/headless.out"
