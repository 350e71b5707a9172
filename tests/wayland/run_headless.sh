#!/usr/bin/env bash
# Runs a command against a private headless Wayland compositor (weston), then stops it.
# Usage: run_headless.sh SCALE COMMAND [ARGS...]
set -u
scale=$1
shift
runtime=$(mktemp -d /tmp/demo-wayland.XXXXXX)
chmod 700 "$runtime"
socket="demo-wayland-$$"
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket="$socket" --width=1600 --height=1200 \
    --scale="$scale" --use-pixman --idle-time=0 >"$runtime/weston.log" 2>&1 &
weston_pid=$!
cleanup() {
    kill "$weston_pid" 2>/dev/null
    wait "$weston_pid" 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT
for _ in $(seq 100); do
    [ -S "$runtime/$socket" ] && break
    if ! kill -0 "$weston_pid" 2>/dev/null; then
        echo "run_headless.sh: weston did not start:" >&2
        cat "$runtime/weston.log" >&2
        exit 1
    fi
    sleep 0.1
done
[ -S "$runtime/$socket" ] || { echo "run_headless.sh: no Wayland socket" >&2; exit 1; }
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland "$@"
