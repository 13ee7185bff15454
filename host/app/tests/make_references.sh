#!/usr/bin/env bash
# Makes the reference pictures of the desktop program's workflow tests
# again, for each display the tests run on (the virtual X server's only for
# the cases registered there too). Run it only when a change is
# meant to alter what the canvas shows, and review the pictures it writes
# (git diff shows which changed) before committing them.
#
#   bash host/app/tests/make_references.sh <build folder>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: make_references.sh <build folder>}" && pwd)"
binary="$build/host/app/quillcraft"
if command -v Xvfb >/dev/null; then
    /usr/bin/python3 "$here/quillcraft_case.py" --binary "$binary" --platform xvfb --case reopen \
        --out "$build/host/app/references-xvfb" --references "$here/references" --regenerate
fi
for platform in offscreen; do
    for case in reopen page_paint page_fill page_folders page_crop page_effects; do
        /usr/bin/python3 "$here/quillcraft_case.py" --binary "$binary" --platform "$platform" --case "$case" \
            --out "$build/host/app/references-$platform" --references "$here/references" --regenerate
    done
    for case in curve_workflow vector_gradient; do
        /usr/bin/python3 "$here/quillcraft_curves_case.py" --binary "$binary" --platform "$platform" --case "$case" \
            --out "$build/host/app/references-$platform" --references "$here/references" --regenerate
    done
    for case in page_transform_handles page_warp page_gradient page_effect_preview; do
        /usr/bin/python3 "$here/quillcraft_page_handles_case.py" --binary "$binary" --platform "$platform" --case "$case" \
            --out "$build/host/app/references-$platform" --references "$here/references" --regenerate
    done
done
git -C "$here" status --short references
