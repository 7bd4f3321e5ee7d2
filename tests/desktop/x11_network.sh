# Through a display reached over the network (as through ssh -X: TCP, no
# shared memory), what the X server receives in a step of the walk.
start_xvfb 24 1400x700 -listen tcp -extension MIT-SHM
start_openbox
# The bytes the X server has received on its TCP port.
received() { ss -tinH state established "( sport = :$((6000 + ${DISPLAY#:})) )" | grep -o 'bytes_received:[0-9]*' | awk -F: '{n += $2} END {print n}'; }
DISPLAY=127.0.0.1$DISPLAY start remote $quick NORVALE_EVENTS= NORVALE_HOLD_AT_FLIP=3:"$work/go"
wait_for remote held
before=$(received)
touch "$work/go"
wait_for remote poll
sent=$((($(received) - before) / $(steps_of "$work/remote.record")))
echo "a display over the network: $sent bytes sent to it a step"
[ "$sdl" = classic ] && check "classic SDL sends at most 1.7 MB a step ($sent bytes)" test "$sent" -le 1700000
kill "$(pid_of remote)"
finish remote 30 >/dev/null
