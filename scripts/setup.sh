#!/usr/bin/env bash
# Installs what the build and the tests need. Idempotent: a package already
# present is left alone, so a second run costs only the dpkg queries.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ g++-multilib ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libeigen3-dev libsisl-dev python3-numpy python3-scipy
  locales
  qemu-user
  mold
)
# Each stream of work lists the packages it needs (libraries it calls, and the
# peers its tests and benchmarks compare with) in a file of its own.
for f in "$(dirname "${BASH_SOURCE[0]}")"/packages/*.txt; do
  [ -f "$f" ] || continue
  while read -r line; do
    line="${line%%#*}"
    for p in $line; do PACKAGES+=("$p"); done
  done <"$f"
done

# Libraries the 32-bit build links come as i386 packages beside the native ones.
I386_PACKAGES=()
if [ -f "$(dirname "${BASH_SOURCE[0]}")/packages/i386.txt" ]; then
  while read -r line; do
    line="${line%%#*}"
    for p in $line; do I386_PACKAGES+=("$p:i386"); done
  done <"$(dirname "${BASH_SOURCE[0]}")/packages/i386.txt"
fi
if [ ${#I386_PACKAGES[@]} -gt 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  [ "$(id -u)" -eq 0 ] && dpkg --add-architecture i386 || sudo dpkg --add-architecture i386
fi
PACKAGES+=("${I386_PACKAGES[@]}")

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A UTF-8 locale: the libraries' multibyte code page is the locale's. Two
# more, both with a decimal comma, let the tests switch locales.
if ! locale -a 2>/dev/null | grep -qi '^c\.utf-\?8$'; then
  echo "setup: no C.UTF-8 locale found" >&2
fi
for loc in de_DE fr_FR; do
  if ! locale -a 2>/dev/null | grep -qi "^$loc\.utf-\?8\$"; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    if [ -f /etc/locale.gen ] && ! grep -q "^$loc.UTF-8 UTF-8" /etc/locale.gen; then
      echo "$loc.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    $SUDO locale-gen >/dev/null
  fi
done

# npm peers of the tests (pinned), where node is present; the tests that need
# them skip without.
if command -v npm >/dev/null 2>&1; then
  ag_psd="${KR_AG_PSD_DIR:-$HOME/.cache/kr-ag-psd}"
  if [ ! -f "$ag_psd/node_modules/ag-psd/package.json" ]; then
    bash "$(dirname "${BASH_SOURCE[0]}")/../src/AddIns/Illustration/LibPSD/tests/install_ag_psd.sh" >/dev/null ||
      echo "setup: ag-psd could not be installed; its tests will skip" >&2
  fi
fi
