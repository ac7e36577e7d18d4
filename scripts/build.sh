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

# kwd, its libraries, packs, samples, man page and completion, under KWD_PREFIX: by default
# ~/.local, or /usr/local for root (whose login shell has no ~/.local/bin on its PATH).
default_prefix="$HOME/.local"
if [ "$(id -u)" -eq 0 ]; then default_prefix=/usr/local; fi
prefix="${KWD_PREFIX:-$default_prefix}"
cmake --install "$root/build/linux" --prefix "$prefix" > /dev/null
echo "kwd installed in $prefix/bin"
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "note: $prefix/bin is not on your PATH yet (Debian's ~/.profile adds ~/.local/bin at the next login)" ;;
esac

echo
"$prefix/bin/kwd" demo
