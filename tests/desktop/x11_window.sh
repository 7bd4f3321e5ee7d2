# A window on X11 under openbox: its size, caption, class and picture; a
# close in the walk, with the desktop's pings answered, after which the walk
# goes on to its end.
start_screensaver_service
start_xvfb 24
start_openbox
# A pixel of the screenshot $work/shot.png.
pixel() { convert "$work/shot.png" -format "%[pixel:p{$1,$2}]" info:; }

# Real pauses; only the clock is fixed, so the walk is known.
start_real real

# Wait until the walk is under way: a few flips after the frame.
wait_for real flip n 8
window=$(window_of_norvale)

size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
check "the window is 1322 x 600 (got $size)" test "$size" = 1322x600
check "a screen that holds it and its frame: no scaling ($(grep '^video ' "$work/real.record"))" \
    grep -qx 'video width=1322 height=600 bits=32 flags=0 scaling=none' "$work/real.record"

shown=$(xprop -id "$window" -notype _NET_WM_NAME)
check "the caption is shown in UTF-8 (got $shown)" test "$shown" = "_NET_WM_NAME = \"$caption\""
# The desktop finds the window's menu entry (its icon, its name) by its class.
class=$(xprop -id "$window" WM_CLASS)
check "the menu entry names the window's class ($class; StartupWMClass=$entry)" \
    test -n "$entry" -a "$class" = "WM_CLASS(STRING) = \"$entry\", \"$entry\""

xwd -id "$window" -silent | convert xwd:- "$work/shot.png"
check "frame on column 720 is red" test "$(pixel 720 300)" = "srgb(255,0,0)"
check "separator column 721 is white" test "$(pixel 721 300)" = "srgb(255,255,255)"
check "frame on row 0 is red" test "$(pixel 360 0)" = "srgb(255,0,0)"
check "c = -1/3 lies in the set: black" test "$(pixel 400 300)" = "srgb(0,0,0)"
check "c far from the set escapes at once: blue" test "$(pixel 5 100)" = "srgb(0,0,255)"
colours=$(convert "$work/shot.png" -crop 600x600+722+0 -format %k info:)
check "the Julia pane is painted in many colours (got $colours)" test "$colours" -gt 5

held_before=$(grep -c '^inhibit' "$work/screensaver.log")
steps_before=$(steps_of "$work/real.record")
wmctrl -i -c "$window"
closed_at=$(date +%s%N)
(sleep 1; wmctrl -i -c "$window") &  # a second close changes nothing
# Desktops ping a window that offers the ping, now and then, and offer to
# kill it when it does not answer within about 5 s; openbox pings a window
# it was asked to close, and 5 s after an unanswered ping marks it and
# offers to kill it, in a window of its own. Classic SDL offers no ping (and
# answers none), so no desktop pings it. The pings go on while the close
# waits, and the checks come at least 7 s after it.
protocols=$(xprop -id "$window" WM_PROTOCOLS)
if [ "$sdl" = sdl12-compat ]; then
    check "the window offers the desktop's ping ($protocols)" grep -q _NET_WM_PING <<<"$protocols"
else
    check "the window offers no ping ($protocols)" test -z "$(grep _NET_WM_PING <<<"$protocols")"
fi
if grep -q _NET_WM_PING <<<"$protocols"; then
    pinged=$("${desktop[@]}" ping "$window" 10)
    check "pings during the walk, after a close, each answered before the desktop's 5 s: $pinged" test $? = 0
fi
while [ "$(date +%s%N)" -lt $((closed_at + 7000000000)) ]; do sleep 0.1; done
check "7 s after a close in the walk, the walk goes on" \
    sh -c "kill -0 $(pid_of real) && ! grep -q '^poll' '$work/real.record'"
marked=$(xprop -id "$window" _NET_WM_VISIBLE_NAME 2>&1)
check "7 s after a close in the walk, openbox does not mark it ($marked)" \
    test -z "$(grep 'Not Responding' <<<"$marked")"
check "7 s after a close in the walk, openbox offers to kill nothing ($(wmctrl -l | wc -l) windows)" \
    test "$(wmctrl -l | wc -l)" = 1

status=$(finish real 300)
check "exit status 0 after the close (got $status)" test "$status" = 0
steps=$(steps_of "$work/real.record")
check "the walk went on after the close ($steps_before, then $steps steps)" test "$steps" -gt "$steps_before"
check "one trace line pair per step" test "$(($(wc -l <"$work/real.out") - 1))" = $((2 * steps))
check "the walk ended by its own rule (last position $(tail -1 "$work/real.out"))" walk_over "$work/real.out"
check "the quit came after the walk, and the program ended on it" ended_on_the_close "$work/real.record"
echo "the walk took $(( ($(date +%s%N) - closed_at) / 1000000000 )) s after the close"
echo "screen-saver holds asked for: $held_before by the walk's middle, $(grep -c '^inhibit' "$work/screensaver.log") by its end"
check "any screen-saver hold is asked for under the name norvale" \
    test -z "$(grep '^inhibit' "$work/screensaver.log" | grep -v ' norvale:')"
