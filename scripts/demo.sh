#!/usr/bin/env bash
# Plays the demo script (host/app/demo/demo.script) in the desktop program on
# a virtual display of its own, and prints where it left the page, its
# exports and the canvas's screenshot.
#
#   bash scripts/demo.sh <build folder> <output folder>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?usage: demo.sh <build folder> <output folder>}"
demo="${2:?usage: demo.sh <build folder> <output folder>}"
rm -rf "$demo"; mkdir -p "$demo"
demo="$(cd "$demo" && pwd)"
sed "s|@OUT@|$demo|g" "$root/host/app/demo/demo.script" > "$demo/demo.script"
# A display number no other server holds.
number=90
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
Xvfb ":$number" -screen 0 1280x800x24 -nolisten tcp >"$demo/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done
echo "=== quillcraft plays the demo under Xvfb (:$number)"
if ! DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$build/host/app/quillcraft" --style Fusion \
        --script "$demo/demo.script" >"$demo/quillcraft.log" 2>&1; then
    echo "=== the demo FAILED (see $demo/quillcraft.log)"
    exit 1
fi
for f in demo.ils demo.png demo.psd demo.tif demo.svg demo.dxf demo-canvas.png; do
    [ -s "$demo/$f" ] || { echo "=== the demo left no $f"; exit 1; }
    echo "    $demo/$f"
done
