#!/bin/bash
# Builds the program and the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs the headless walks under them.
# Usage: sanitized.sh SOURCE-DIR BUILD-DIR SEEDS
set -euo pipefail
source=$1 build=$2 seeds=$3
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVALE_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target norvale norvale_seam norvale_tests >/dev/null
export SDL_AUDIODRIVER=dummy NORVALE_TEST_SEEDS=$seeds
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
tests=(Walk.ManySeedsCoverEveryEnding 'QuitWait.*' 'EscapeCount.*' 'Panes.*' 'Compositor.*' 'Window.*')
# A renamed test would otherwise drop out unseen.
for pattern in "${tests[@]}"; do
    "$build/tests/norvale_tests" --gtest_list_tests --gtest_filter="$pattern" | grep -q '^  ' ||
        { echo "no test matches $pattern"; exit 1; }
done
exec "$build/tests/norvale_tests" --gtest_filter="$(IFS=:; echo "${tests[*]}")"
