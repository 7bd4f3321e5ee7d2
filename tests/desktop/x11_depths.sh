# Displays of 16 and 8 bits, and of 30 (10 a channel).
# The picture of a 24-bit display: the headless walk's own, 0x00RRGGBB.
walk_headless NORVALE_DUMP="$work/final.dump"
dump_to_png "$work/final.dump" "$work/final.png"
# Displays of 16 and 8 bits: the library converts the 32-bit surface. SDL2
# has no renderer for an 8-bit display: over it, no window, as with no display.
for depth in 16 8; do
    start_xvfb "$depth"
    start deep $quick
    status=$(finish deep 120)
    error=$(record_values "$work/deep.record" error text)
    if [ "$depth" = 8 ] && [ "$sdl" = sdl12-compat ]; then
        check "$depth-bit display: status 1 (got $status $error)" test "$status" = 1
        check "$depth-bit display: nothing on standard output" test ! -s "$work/deep.out"
        continue
    fi
    check "$depth-bit display: status 0 (got $status $error; display $DISPLAY)" test "$status" = 0
    check "$depth-bit display: the same trace" cmp -s "$work/deep.out" "$work/headless.out"
done

# A display of 30 bits, 10 a channel: the picture of a 24-bit one, to
# within the rounding (xwd's 10 bits read back as 8).
start_xvfb 30
start deep $quick NORVALE_EVENTS=
wait_for deep poll
window=$(window_of_norvale)
check "30-bit display: the picture of a 24-bit one (within 1 % a channel)" shows "$window" "$work/final.png" 1%
kill "$(pid_of deep)"
finish deep 30 >/dev/null
