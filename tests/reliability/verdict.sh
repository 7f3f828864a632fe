# One row's verdict for the start scripts, which source it: its problem (none if empty), or the
# one line the game wrote. A failed row shows all the game wrote, and marks the run failed.
# Usage: verdict NAME PROBLEM WORK-FOLDER (holding the row's out and err)
verdict() {
    local name=$1 problem=$2 work=$3
    if [ -n "$problem" ]; then
        echo "FAIL $name: $problem"
        echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"
        failed=1
    else
        echo "ok   $name: $(cat "$work/err")"
    fi
}
