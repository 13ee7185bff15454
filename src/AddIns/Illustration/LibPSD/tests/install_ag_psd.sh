#!/usr/bin/env bash
# Installs ag-psd (npm), the peer that writes grouped documents for the
# reading tests, at a pinned version into a folder outside the sources:
#   $KR_AG_PSD_DIR, by default ~/.cache/kr-ag-psd
# The tests skip when it is not there.
set -euo pipefail
dest="${KR_AG_PSD_DIR:-$HOME/.cache/kr-ag-psd}"
mkdir -p "$dest"
npm install --prefix "$dest" --no-audit --no-fund --ignore-scripts --save-exact ag-psd@34.2.3
echo "ag-psd installed in $dest"
