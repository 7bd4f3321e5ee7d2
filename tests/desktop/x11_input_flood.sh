# A close amid real input (XTest, through xdotool): a flood of input while
# the walk is held in the middle, a close, more input.
start_xvfb 24
start_openbox
walk_headless
# Pointer moves over the window, then key presses and clicks in it. Each
# xdotool ends on a question to the server, so its input is all handled then.
input() { # window, moves, keys, clicks
    local x y
    x=$(xwininfo -id "$1" | awk '/Absolute upper-left X:/ {print $4}')
    y=$(xwininfo -id "$1" | awk '/Absolute upper-left Y:/ {print $4}')
    xdotool $(for ((n = 0; n < $2; n++)); do echo "mousemove $((x + 10 + n * 37 % 1300)) $((y + 10 + n * 53 % 580))"; done) \
        getmouselocation >/dev/null
    xdotool key --delay 0 $(for ((n = 0; n < $3; n++)); do echo "a"; done) getmouselocation >/dev/null
    xdotool click --repeat "$4" --delay 1 1 getmouselocation >/dev/null
}
# Whether the window manager has passed a close on: it handles requests in
# order, so once a later one (keep the window above others) shows, the close
# has gone out.
above() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }

start flood $quick NORVALE_EVENTS= NORVALE_HOLD_AT_FLIP=8:"$work/go"
wait_for flood held
window=$(window_of_norvale)
timeout 10 xdotool windowactivate --sync "$window"
input "$window" 10000 1000 50
# Asked to close the window as its close button does.
wmctrl -i -c "$window"
wmctrl -i -r "$window" -b add,above
wait_until 60 "openbox to pass the close on" above "$window"
input "$window" 2000 200 10
touch "$work/go"
status=$(finish flood 120)
check "close amid 13,260 inputs: status 0 (got $status)" test "$status" = 0
check "close amid 13,260 inputs: the whole walk" cmp -s "$work/flood.out" "$work/headless.out"
check "close amid 13,260 inputs: it ends the program after the walk" ended_on_the_close "$work/flood.record"
