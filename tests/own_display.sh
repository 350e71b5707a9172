#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb, 1280 x 1024), then stops the server. Tests that
# each have their own server can run side by side: focus, activation and the clipboard are per server.
# The program's settings go to a folder of the run too, never the user's.
# Usage: own_display.sh COMMAND [ARGS...]
set -u
dir=$(mktemp -d /tmp/demo-x11.XXXXXX)
# The server picks a free display number itself and writes it once it takes connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
cleanup() {
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
for _ in $(seq 200); do
    [ -s "$dir/display" ] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "own_display.sh: Xvfb did not start:" >&2
        cat "$dir/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done
[ -s "$dir/display" ] || { echo "own_display.sh: Xvfb gave no display number" >&2; exit 1; }
mkdir "$dir/config"
XDG_CONFIG_HOME="$dir/config" DISPLAY=":$(head -n1 "$dir/display")" "$@"
