#!/usr/bin/env bash
# Runs every command that README.md and docs/*.md show in their indented command blocks, as
# written and in the order written, and fails when one fails. kwd is this build's
# (build/linux/bin first on the PATH). The commands run in a scratch folder that links the
# repository's folders, so their relative paths hold and what they write stays out of the
# repository (docs/ is a copy: the README's picture command writes into it). Named and skipped:
# the build and check scripts themselves, commands that need an input device, and the Windows
# ones when there is no Windows build.
#   scripts/check-docs-commands.sh
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ ! -x "$root/build/linux/bin/kwd" ]; then
    echo "check-docs-commands.sh: build first (scripts/build.sh); build/linux/bin/kwd is missing" >&2
    exit 2
fi
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for folder in packs scripts tools host; do
    ln -s "$root/$folder" "$scratch/$folder"
done
# build/ by its parts, but for the Wine prefix of the Windows build: the docs' reg add must not
# change the registry the Windows tests run with, so the commands get a prefix of their own.
mkdir -p "$scratch/build/windows"
for part in "$root"/build/*; do
    [ "$(basename "$part")" = windows ] || ln -s "$part" "$scratch/build/$(basename "$part")"
done
for part in "$root"/build/windows/*; do
    [ "$(basename "$part")" = wine-prefix ] || ln -s "$part" "$scratch/build/windows/$(basename "$part")"
done
cp -r "$root/docs" "$scratch/docs"
export PATH="$root/build/linux/bin:$PATH"
# A fresh home: what a command creates there (Wine's ~/.wine) is made anew and thrown away.
export HOME="$scratch/home"
mkdir -p "$HOME"

# file<TAB>command, one a line: the indented blocks' lines that start with a command, lines
# ending in a backslash joined, comments after two spaces kept (bash reads them as comments).
commands="$(/usr/bin/python3 - "$root" <<'EOF'
import glob, os, re, sys
root = sys.argv[1]
programs = {"kwd", "/usr/bin/python3", "x86_64-w64-mingw32-objdump", "nm", "/usr/lib/wine/wine64"}
for path in [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md"))):
    lines, previous, block, pending = open(path).read().splitlines(), "", False, ""
    for line in lines:
        block = line.startswith("    ") and (block or previous.strip() == "")
        previous = line
        if not block:
            continue
        text = pending + line.strip()
        if text.endswith("\\"):
            pending = text[:-1] + " "
            continue
        pending = ""
        words = text.split()
        # Printed output starts like a command too: "kwd demo: wake on voice ...".
        command = words and (words[0] in programs or words[0].startswith("scripts/"))
        if not command or (len(words) > 1 and words[1].endswith(":")):
            continue
        print(f"{os.path.relpath(path, root)}\t{text}")
EOF
)"

skip_reason() {
    local command="$1"
    case "$command" in
        scripts/build.sh*|scripts/test.sh*|scripts/bench.sh*|scripts/fuzz.sh*|scripts/long-checks.sh*|\
        scripts/build-windows.sh*|scripts/test-windows.sh*)
            echo "a build or check command itself" ;;
        "kwd listen"*|"kwd record"*)
            echo "needs an input device (the test suite runs listen and record against a file-backed ALSA device)" ;;
        "kwd enroll --model me.kwov take1.wav"*)
            echo "enrols the takes kwd record made" ;;
        *build/windows/*)
            [ -d "$root/build/windows/ship" ] || echo "no Windows build (scripts/build-windows.sh)" ;;
    esac
}

failed=0
ran=0
while IFS=$'\t' read -r file command; do
    [ -n "$command" ] || continue
    reason="$(skip_reason "$command")"
    if [ -n "$reason" ]; then
        echo "skip  $file: $command  ($reason)"
        continue
    fi
    ran=$((ran + 1))
    if output="$(cd "$scratch" && bash -c "set -o pipefail; $command" 2>&1 </dev/null)"; then
        echo "ok    $file: $command"
    else
        echo "FAIL  $file: $command"
        echo "$output" | tail -n 20 | sed 's/^/      /'
        failed=1
    fi
done <<< "$commands"
echo "$ran command(s) run, $([ "$failed" = 0 ] && echo "all passed" || echo "some failed")"
exit "$failed"
