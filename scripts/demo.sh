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
# What each file holds.
while IFS='|' read -r f what; do
    [ -s "$demo/$f" ] || { echo "=== the demo left no $f"; exit 1; }
    printf '    %-*s  %s\n' $(( ${#demo} + 16 )) "$demo/$f" "$what"
done <<'LIST'
demo.ils|the page in the program's own format: every layer, folder, mask and blend mode, the curves, fill, text and shadow
demo.psd|Photoshop document: the layers in their folders, the mask, the multiply blend (the vector layer as pixels)
demo.tif|layered TIFF: the flattened page and each layer in a directory of its own
demo.svg|SVG: the curves and their fill as paths over the painted layers' picture
demo.dxf|DXF drawing: the three curves (splines and a line)
demo.png|PNG: the page flattened, 640 x 480
demo-canvas.png|screenshot of the program's canvas: the page whole, centred in the view
LIST
