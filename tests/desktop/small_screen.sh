# On an X screen narrower than the window: 1280 pixels across, what a laptop
# of 1920 x 1080 or 1920 x 1200 at 150 %, or of 2560 x 1600 at 200 %, offers
# an X program. sdl12-compat shows it whole, scaled; classic SDL cannot.
start_xvfb 24 1280x800
start_openbox
walk_headless
start small $quick NORVALE_EVENTS=
wait_for small poll
window=$(window_of_norvale)
asked=$(grep '^video ' "$work/small.record")
check "the program asks for its window of 1322 x 600, 32 bits, software ($asked)" test "$(record_awk \
    '$1 == "video" {print field("width") "x" field("height"), field("bits"), field("flags")}' "$work/small.record")" = "1322x600 32 0"
read -r x y w h < <(xwininfo -id "$window" |
    awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
framed="$((w + left + right)) x $((h + top + bottom)) at $((x - left)), $((y - top))"
echo "on the 1280 x 800 screen: the window $w x $h, with its frame $framed"
check "scaled to fit ($asked)" test "$(record_values "$work/small.record" video scaling)" != none
if [ "$sdl" = sdl12-compat ]; then
    check "the window with its frame ($framed) lies within the screen" \
        test "$((x - left))" -ge 0 -a "$((y - top))" -ge 0 -a "$((x + w + right))" -le 1280 -a "$((y + h + bottom))" -le 800
else
    check "classic SDL cannot scale: the window is 1322 x 600 (got $w x $h)" test "${w}x$h" = 1322x600
fi
wmctrl -i -c "$window"
status=$(finish small 30)
check "closed on the small screen: status 0 (got $status)" test "$status" = 0
check "on the small screen, the trace of the walk with no window" same "$work/headless.out" "$work/small.out"
check "on the small screen, the frames of the walk with no window" \
    cmp <(walk_flips "$work/headless.record") <(walk_flips "$work/small.record")
