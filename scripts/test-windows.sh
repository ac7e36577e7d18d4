#!/usr/bin/env bash
# Builds the Windows test executables (scripts/build-windows.sh) and runs them with CTest under
# Wine, in the build tree's own Wine prefix (build/windows/wine-prefix, made on first use).
#   scripts/test-windows.sh [CTEST ARGS...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KOVRA_WINDOWS_BUILD_DIR:-$root/build/windows}"
export KOVRA_JOBS="${KOVRA_JOBS:-$(nproc)}"

"$root/scripts/build-windows.sh"

# Make the prefix before the first test (its time is not a test's), and drop settings an
# interrupted earlier run may have left in its registry.
prefix="$build/wine-prefix"
"$root/scripts/wine-run.sh" --prefix "$prefix" reg delete 'HKLM\SOFTWARE\Kovra' /f >/dev/null 2>&1 || true

status=0
ctest --test-dir "$build" --output-on-failure -j"$KOVRA_JOBS" "$@" || status=$?

# Let the prefix's wineserver and its helper processes finish before returning.
wineserver="/usr/lib/wine/wineserver"
[ -x "$wineserver" ] || wineserver="$(command -v wineserver || true)"
if [ -n "$wineserver" ]; then WINEPREFIX="$prefix" "$wineserver" -w 2>/dev/null || true; fi
exit "$status"
