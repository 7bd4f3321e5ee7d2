# Under xvfb-run, whose X server resets when its last client leaves, every
# start opens the window: classic SDL opens the display, closes it and opens
# it again, which could meet the reset.
walk_headless
for n in 1 2 3 4 5 6; do
    walk "start$n" $quick xvfb-run -a -e "$work/xvfb-run.log" env -u SDL_VIDEODRIVER LD_PRELOAD="$seam" "$norvale"
    check "start $n under xvfb-run: status $(cat "$work/start$n.status"), the whole walk" \
        same "$work/headless.out" "$work/start$n.out"
done
