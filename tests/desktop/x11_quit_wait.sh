# The quit wait rests: the CPU time and the wake-ups of all the program's
# threads over five seconds (its twenty polls a second are some 100 wake-ups;
# a timer of the library's, 5,000). Meanwhile the X server's own screen saver
# comes on and stays on: classic SDL would reset it every 5 s. Nothing holds
# off the screen saver (on a session bus of its own). The finished picture
# stays, even after the window is hidden and shown again. Then a close.
start_screensaver_service
start_xvfb 24
start_openbox
# The program's CPU time, in ticks, and the wake-ups of all its threads.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
wakeups() { awk '/^voluntary_ctxt_switches/ {n += $2} END {print n}' /proc/"$1"/task/*/status; }
# The X server's screen saver is on, for so many looks a quarter of a second apart.
saver_on() {
    for _ in $(seq "$1"); do "${desktop[@]}" saver | grep -q "saver on" || return 1; sleep 0.25; done
}

start idle $quick NORVALE_EVENTS= NORVALE_DUMP="$work/idle.dump"
wait_for idle poll
program=$(pid_of idle)
before=$(ticks "$program") woken=$(wakeups "$program")
(sleep 5; echo "$(ticks "$program") $(wakeups "$program")" >"$work/rested") &
rested=$!
"${desktop[@]}" saver 1
wait_until 5 "the X server's screen saver to come on" saver_on 1
check "at rest the X server's screen saver comes on, and stays on for 6 s ($("${desktop[@]}" saver))" saver_on 24
"${desktop[@]}" saver 0
wait "$rested"
read -r after awoken <"$work/rested"
used=$((after - before)) woken=$((awoken - woken))
echo "quit wait: $used ticks of CPU in 5 s ($((used / 5))% of a core), $woken wake-ups"
check "the quit wait rests (used $used of 500 ticks)" test "$used" -lt 50
check "the quit wait rests (woke $woken times in 5 s)" test "$woken" -lt 500
holds=$(awk '/^inhibit/ {held[$2] = 1} /^uninhibit/ {delete held[$2]} END {print length(held)}' "$work/screensaver.log")
check "at rest no screen-saver hold is kept ($(grep -c '^inhibit' "$work/screensaver.log") asked for, $holds kept)" \
    test "$holds" = 0
window=$(window_of_norvale)
dump_to_png "$work/idle.dump" "$work/final.png"
check "the finished picture is shown, step by step" shows "$window" "$work/final.png"
timeout 10 xdotool windowminimize --sync "$window"
wmctrl -i -a "$window"
check "the finished picture is shown again after the window was hidden" shows "$window" "$work/final.png"
wmctrl -i -c "$window"
closed_at=$(date +%s%N)
status=$(finish idle 30)
echo "quit wait: ended $(( ($(date +%s%N) - closed_at) / 1000000 )) ms after the close"
check "quit wait: status 0 after the close (got $status)" test "$status" = 0
# (Here the picture shown again may add flips after the walk.)
check "quit wait: the close ended it" test "$(tail -2 "$work/idle.record" | tr '\n' ' ')" = "event type=12 exit "
