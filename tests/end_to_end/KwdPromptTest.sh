#!/usr/bin/env bash
# kwd detect - prints a hit while its input is still coming: the sample stream's first 9 s go
# down the pipe at once, then the writer pauses. The first phrase ends at 7.9 s; its hit must be
# on standard output during the pause, not once the input ends.
#   KwdPromptTest.sh KWD STREAM.wav
set -uo pipefail
kwd="$1"
stream="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
first=$((44 + 16000 * 2 * 9))
{ head -c "$first" "$stream"; sleep 8; tail -c "+$((first + 1))" "$stream"; } |
    "$kwd" detect --json - > "$scratch/out" 2> "$scratch/err" &
# Up to 6 s of the writer's 8 s pause for kwd to start and read (a loaded machine, a sanitizer build).
for _ in $(seq 30); do
    grep -q '"event":"detection"' "$scratch/out" && break
    sleep 0.2
done
if ! grep -q '"event":"detection"' "$scratch/out"; then
    echo "no hit printed within 6 s of the first 9 s arriving; standard output so far:"
    cat "$scratch/out" "$scratch/err"
    wait
    exit 1
fi
wait
lines="$(grep -c '"event":"detection"' "$scratch/out")"
if [ "$lines" != 2 ]; then
    echo "expected both phrases once the input ended, got $lines:"
    cat "$scratch/out" "$scratch/err"
    exit 1
fi
