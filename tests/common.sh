# Sourced by the test scripts, which set work, a folder of their own.
tests=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
failures=0
check() { # description, command...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# Files equal, and not empty.
same() { test -s "$1" && cmp "$1" "$2"; }
# The settings of a walk as the tests make it (walk.env), with the clock fixed
# at SEED and the record in $work/NAME.record; settings given after them win.
walk_env() { # name, seed
    echo $(grep -v '^#' "$tests/walk.env") NORVALE_SEED="$2" NORVALE_RECORD="$work/$1.record"
}
# Such a walk: its trace goes to $work/NAME.out, its exit status to
# $work/NAME.status. The command preloads the seam.
walk() { # name, seed, [NAME=VALUE...], command...
    local status=0
    env $(walk_env "$1" "$2") "${@:3}" >"$work/$1.out" || status=$?
    echo "$status" >"$work/$1.status"
    return "$status"
}
# The walk ended with status 0, and wrote a trace.
walked() { # name
    test "$(cat "$work/$1.status")" = 0 -a -s "$work/$1.out"
}
# The seam's record (its grammar is at the top of seam.cpp), read by awk:
# the program sees each line's kind as $1, and a field's value as field(KEY).
record_awk() { # program, files...
    awk "function field(key,   i) {
            if (key == \"text\") return substr(\$0, index(\$0, \" text=\") + 6)
            for (i = 2; i <= NF; i++) if (index(\$i, key \"=\") == 1) return substr(\$i, length(key) + 2)
        }
        $1" "${@:2}"
}
# The values of a field in the record's lines of a kind, a line each.
record_values() { # record, kind, key
    record_awk "\$1 == \"$2\" {print field(\"$3\")}" "$1"
}
# Whether a trace is that of a walk that is over: its last position lies
# outside the region, or it has 350 steps.
walk_over() { # trace
    awk '/^-?[0-9]+, -?[0-9]+$/ {n++; split($0, p, ", ")}
         END {exit !(n == 350 || p[1] < 0 || p[1] > 720 || p[2] < 0 || p[2] > 600)}' "$1"
}
