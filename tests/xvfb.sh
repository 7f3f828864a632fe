# Starts a private Xvfb on a free display; sourced by the shell scripts that need a real X server.
# start_xvfb DIR [SCREEN]: sets DISPLAY and XVFB_PID (the caller kills it); DIR holds its files.
start_xvfb() {
    local dir=$1 screen=${2:-800x600x24} deadline=$((SECONDS + 20))
    # -noreset: a server that resets when its last client leaves is briefly gone for the next one.
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "$screen" 3>"$dir/displayfd" 2>"$dir/xvfb.log" &
    XVFB_PID=$!
    until grep -q '^[0-9]' "$dir/displayfd" 2>/dev/null; do
        if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
            cat "$dir/xvfb.log" >&2
            echo "Xvfb did not start" >&2
            return 1
        fi
        sleep 0.05
    done
    export DISPLAY=":$(head -n1 "$dir/displayfd")"
}
