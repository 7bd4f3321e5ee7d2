# Standard output closed: the display connection must not take its place.
start_xvfb 24
start_openbox
walk_headless
flips=$(grep -c '^flip ' "$work/headless.record")
start closed $quick
status=$(finish closed 120)
check "standard output closed: status 0 (got $status)" test "$status" = 0
check "standard output closed: the whole walk ($flips flips)" test "$(grep -c '^flip ' "$work/closed.record")" = "$flips"
check "standard output closed: the trace goes nowhere ($(grep '^stdout ' "$work/closed.record"))" \
    test "$(record_values "$work/closed.record" stdout to)" = /dev/null
