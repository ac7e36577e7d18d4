#!/usr/bin/env bash
# Builds everything (the Linux library, engine, tools and kwd, and the Windows DLLs), then runs
# the wake-on-voice demo on the shipped samples.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$root/build/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build/linux" -j"$jobs"

if [ -x "$root/scripts/build-windows.sh" ]; then
  "$root/scripts/build-windows.sh"
fi

# kwd, its libraries, packs, samples, man page and completion, under KWD_PREFIX (default ~/.local).
prefix="${KWD_PREFIX:-$HOME/.local}"
cmake --install "$root/build/linux" --prefix "$prefix" > /dev/null
echo "kwd installed in $prefix/bin"

echo
"$prefix/bin/kwd" demo
