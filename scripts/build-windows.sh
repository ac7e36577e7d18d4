#!/usr/bin/env bash
# Builds the Windows DLLs and the Windows test executables with mingw-w64 into build/windows:
# dependencies first (scripts/windows-deps.sh), then configure and build with the toolchain file.
#   scripts/build-windows.sh            KOVRA_JOBS=N to limit parallel jobs (default: nproc)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KOVRA_WINDOWS_BUILD_DIR:-$root/build/windows}"
deps="${KOVRA_WINDOWS_DEPS_PREFIX:-$root/build/windows-deps}"
export KOVRA_JOBS="${KOVRA_JOBS:-$(nproc)}"

# Standalone use installs the Debian packages too; after build.sh/test.sh did, this only checks.
if [ -x "$root/scripts/install-deps.sh" ]; then
  "$root/scripts/install-deps.sh"
fi

"$root/scripts/windows-deps.sh" "$deps"

cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" \
  -DKOVRA_WINDOWS_DEPS_PREFIX="$deps" \
  -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$KOVRA_JOBS"

echo "Windows DLL: $(find "$build/bin" -maxdepth 1 -name KovraVoVorImplMultiPA.dll -print -quit 2>/dev/null || true)"
