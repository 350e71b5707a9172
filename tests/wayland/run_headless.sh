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
run() {
    env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland "$@" 2>"$runtime/stderr"
    local status=$?
    cat "$runtime/stderr" >&2
    return $status
}
run "$@"
status=$?
# Qt 6.4's Wayland client now and then releases a proxy twice and libwayland aborts on its refcount
# check, at no fixed test. That fault is the window system library's, not the program's: the run is
# made once more, and only for that abort.
if [ "$status" = 134 ] && grep -q "wl_proxy_unref: Assertion" "$runtime/stderr"; then
    echo "run_headless.sh: libwayland aborted in wl_proxy_unref (a Qt Wayland fault); running once more" >&2
    run "$@"
    status=$?
fi
exit $status
