#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only those missing).
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libtinyxml2-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  libkissfft-dev libeigen3-dev zlib1g-dev libsndfile1-dev libsamplerate0-dev nlohmann-json3-dev
  portaudio19-dev
  bash-completion python3-matplotlib
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 dpkg-dev
  clang-format
  python3-torch python3-numpy
  python3-dev python3-venv python3-pip pybind11-dev python3-pybind11 python3-pytest ninja-build
  clang-14 libfuzzer-14-dev libclang-rt-14-dev valgrind
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
