#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building, running and testing need.
# Idempotent: does nothing when every package is already installed.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libflint-dev libopenblas-dev liblapacke-dev
  clang libclang-rt-14-dev time
  xvfb x11-utils xauth fonts-wine xdotool openbox
  desktop-file-utils xdg-utils appstream dpkg-dev file
  lintian reuse groff-base man-db
  python3-dev pybind11-dev python3-numpy python3-sympy python3-pytest
  python3-venv python3-pip python3-mypy python3-pandas python3-hypothesis
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them as root with: apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
