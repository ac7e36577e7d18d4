#!/usr/bin/env bash
# Measures a peer beside the engine on the same pinned core and the same audio (not part of CI):
# Debian's pocketsphinx keyphrase spotting for "hey computer" on the demo stream repeated ten
# times, as CPU seconds per second of audio (its start-up, measured on two seconds, taken off),
# against the engine's continuous detection with the predefined model (scripts/bench.sh's
# BM_DetectionStream). Installs pocketsphinx and its US-English model with apt-get if missing.
#   scripts/bench-peers.sh          KOVRA_BENCH_CPU=N picks the core (default 2)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KOVRA_BENCH_BUILD_DIR:-$root/build/linux}"
cpu="${KOVRA_BENCH_CPU:-2}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! command -v pocketsphinx_continuous >/dev/null || [ ! -d /usr/share/pocketsphinx/model/en-us ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq pocketsphinx pocketsphinx-en-us
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${KOVRA_JOBS:-6}" --target kovra_engine_bench >/dev/null

/usr/bin/python3 - "$root/tools/samples/en-US/stream.wav" "$work" <<'PY'
import sys, wave
source = wave.open(sys.argv[1])
params, frames = source.getparams(), source.readframes(source.getnframes())
for name, audio in (("long.wav", frames * 10), ("short.wav", frames[:2 * 16000 * 2])):
    out = wave.open(f"{sys.argv[2]}/{name}", "wb")
    out.setparams(params)
    out.writeframes(audio)
    out.close()
print(len(frames) * 10 / 2 / 16000, file=open(f"{sys.argv[2]}/seconds", "w"))
PY

cpu_seconds() {  # user + system seconds of one pocketsphinx run
  /usr/bin/time -f "%U %S" -o "$work/time" taskset -c "$cpu" pocketsphinx_continuous -infile "$1" \
    -keyphrase "hey computer" -kws_threshold 1e-20 -logfn /dev/null >/dev/null
  awk '{ print $1 + $2 }' "$work/time"
}
long="$(cpu_seconds "$work/long.wav")"
short="$(cpu_seconds "$work/short.wav")"
seconds="$(cat "$work/seconds")"
peer="$(awk -v l="$long" -v s="$short" -v a="$seconds" 'BEGIN { printf "%.5f", (l - s) / (a - 2) }')"

ours="$(taskset -c "$cpu" "$build/bin/kovra_engine_bench" --benchmark_filter='BM_DetectionStream/1' \
  --benchmark_format=json 2>/dev/null | /usr/bin/python3 -c 'import json, sys; print("%.5f" % json.load(sys.stdin)["benchmarks"][0]["rtf"])')"
echo "pocketsphinx keyphrase spotting: real-time factor $peer (CPU seconds per second of audio)"
echo "engine, predefined model:        real-time factor $ours"
awk -v p="$peer" -v o="$ours" 'BEGIN { printf "engine faster by %.0fx\n", p / o }'
