#!/usr/bin/env bash
# Installs the Debian packages the build (and, with --tests, the test suite)
# needs (--fuzz: the fuzz targets' clang); does nothing when they are all
# present already.
set -euo pipefail

# scdoc turns the manual pages (docs/man) into troff with every build.
packages=(cmake g++ make pkg-config libtoml11-dev libtelnet-dev scdoc)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(libgtest-dev libgmock-dev libvterm-dev dpkg-dev file)
  # Real telnet clients for the loopback host's callers.
  packages+=(telnet socat)
  # The package test judges the Debian package with lintian and reads its
  # manual pages with man.
  packages+=(lintian man-db)
fi
if [[ "${1:-}" == "--tests" || "${1:-}" == "--fuzz" ]]; then
  # clang with its libFuzzer, for the fuzz targets (./fuzz, and ./test's fuzz step)
  packages+=(clang libclang-rt-14-dev)
fi
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(libbenchmark-dev libvterm-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
