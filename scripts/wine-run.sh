#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest (CMAKE_CROSSCOMPILING_EMULATOR).
#   wine-run.sh [--prefix DIR] [--path DIR]... PROGRAM.exe [ARGS...]
# The Wine prefix (one registry) is created on first use. The program's exit code is passed
# through, except that a crash Wine reports never counts as success.
set -euo pipefail

prefix="${KOVRA_WINEPREFIX:-${WINEPREFIX:-$PWD/wine-prefix}}"
dll_dirs=()
while [[ $# -gt 0 ]]; do
    case "$1" in
        --prefix) prefix="$2"; shift 2 ;;
        --path) dll_dirs+=("$2"); shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done
if [[ $# -eq 0 ]]; then
    echo "usage: $0 [--prefix DIR] [--path DIR]... PROGRAM.exe [ARGS...]" >&2
    exit 2
fi

wine="${KOVRA_WINE:-}"
if [[ -z "$wine" ]]; then
    for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
        if [[ -n "$candidate" && -x "$candidate" ]]; then wine="$candidate"; break; fi
    done
fi
if [[ -z "$wine" ]]; then
    echo "wine-run.sh: no wine64 found (install the Debian package wine64)" >&2
    exit 127
fi

export WINEPREFIX
WINEPREFIX="$(mkdir -p "$prefix" && cd "$prefix" && pwd)"
export WINEDEBUG="${KOVRA_WINEDEBUG:--all}"
export WINEARCH=win64
# No Mono, Gecko or menu entries in a test prefix: nothing to install, nothing to show.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset DISPLAY WAYLAND_DISPLAY

# Several tests may start at once on a new prefix: the first one creates it, the others wait.
if [[ ! -f "$WINEPREFIX/.kovra-ready" ]]; then
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if [[ ! -f "$WINEPREFIX/.kovra-ready" ]]; then
        "$wine" wineboot --init >/dev/null 2>&1 || true
        "$(dirname "$wine")/wineserver" -w 2>/dev/null || wineserver -w 2>/dev/null || true
        if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
            echo "wine-run.sh: creating the Wine prefix $WINEPREFIX failed" >&2
            exit 1
        fi
        touch "$WINEPREFIX/.kovra-ready"
    fi
    flock -u 9
    exec 9>&-
fi

if [[ ${#dll_dirs[@]} -gt 0 ]]; then
    winepath=""
    for dir in "${dll_dirs[@]}"; do
        dir="$(cd "$dir" && pwd)"
        winepath+="${winepath:+;}Z:${dir//\//\\}"
    done
    export WINEPATH="$winepath${WINEPATH:+;$WINEPATH}"
fi

# Under Wine a crash in a program that links winpthread statically (ours all do) can end with
# exit code 0 after Wine's crash report. The report on stderr is what tells, so watch for it.
report="$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")"
# The name is put in the trap now, so the exit does not look up a variable.
trap "rm -f $(printf '%q' "$report")" EXIT
set +e
{ "$wine" "$@" 2>&1 1>&3 3>&- | tee "$report" >&2; } 3>&1
status=${PIPESTATUS[0]}
set -e
if [[ $status -eq 0 ]] && grep -qE '^wine: (Unhandled|Call from .* to unimplemented function)' "$report"; then
    echo "wine-run.sh: $1 crashed (Wine's report above) although it exited with 0" >&2
    status=70
fi
exit "$status"
