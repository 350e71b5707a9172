#!/usr/bin/env bash
# Starts the program in a private X server and saves a screenshot of its window: scripts/screenshot.sh OUT.png
set -euo pipefail
out=${1:-docs/screenshot.png}
bin=${DEMO_BIN:-build/dev/demo_gl}
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp &
xvfb_pid=$!
trap 'kill "$app_pid" "$xvfb_pid" 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display "$bin" &
app_pid=$!
sleep "${DEMO_SETTLE:-3}"
DISPLAY=$display import -window root -crop 577x376+159+168 "$out"
echo "saved $out"
