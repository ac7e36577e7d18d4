#!/usr/bin/env bash
# Times kwd beside two peers on the same pinned core and the same 16-bit files (not part of CI):
# Debian's PocketSphinx (pocketsphinx_batch spotting "hey computer") and openWakeWord (PyPI 0.5.1,
# the last release that ships its models, with its "hey jarvis" model on its own ONNX runtime).
# Six kinds of audio (scripts/bench_peers_audio.py); every run is a whole process over one kind
# (start-up, model loading and file reading included), timed as user + system CPU seconds. The
# rounds interleave the three programs, each round in another order; the table gives each
# program's median CPU seconds per second of audio and the peers' cost against kwd's.
#   scripts/bench-peers.sh      KOVRA_BENCH_CPU=N picks the core (default 2), KOVRA_BENCH_ROUNDS (3)
# Installs pocketsphinx with apt-get and openWakeWord in build/peers (a venv) when missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KOVRA_BENCH_BUILD_DIR:-$root/build/linux}"
cpu="${KOVRA_BENCH_CPU:-2}"
rounds="${KOVRA_BENCH_ROUNDS:-3}"
venv="$root/build/peers"
audio="$root/build/peer-audio"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! command -v pocketsphinx_batch >/dev/null || [ ! -d /usr/share/pocketsphinx/model/en-us ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq pocketsphinx pocketsphinx-en-us
fi
if [ ! -x "$venv/bin/python" ] || ! "$venv/bin/python" -c 'import openwakeword' 2>/dev/null; then
  /usr/bin/python3 -m venv "$venv"
  # --no-deps: its tflite-runtime dependency has no wheel for this Python, and the ONNX path needs none.
  "$venv/bin/pip" install -q --no-deps openwakeword==0.5.1
  "$venv/bin/pip" install -q onnxruntime==1.17.1 numpy==1.26.4 scipy==1.12.0 tqdm==4.66.2 \
    scikit-learn==1.4.1.post1 requests==2.31.0
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${KOVRA_JOBS:-6}" --target kwd >/dev/null
if [ ! -f "$audio/seconds" ]; then
  /usr/bin/python3 "$root/scripts/bench_peers_audio.py" "$audio"
fi

kinds=(recorded synthetic demo silence short-speech short-takes)
files() {  # the WAV files of one kind
  case "$1" in
    short-*) ls "$audio/$1"/*.wav ;;
    *) echo "$audio/$1.wav" ;;
  esac
}
run() {  # program kind: one whole process, its CPU seconds appended to $work/program.kind
  local program="$1" kind="$2" list
  mapfile -t list < <(files "$kind")
  case "$program" in
    kwd)
      /usr/bin/time -f "%U %S" -o "$work/time" taskset -c "$cpu" "$build/bin/kwd" detect --quiet --no-progress \
        "${list[@]}" || true ;;
    pocketsphinx)
      printf '%s\n' "${list[@]}" | sed 's/\.wav$//' > "$work/ctl"
      /usr/bin/time -f "%U %S" -o "$work/time" taskset -c "$cpu" pocketsphinx_batch -adcin yes -adchdr 44 \
        -cepdir / -cepext .wav -ctl "$work/ctl" -keyphrase "hey computer" -kws_threshold 1e-20 \
        -hyp /dev/null -logfn /dev/null >/dev/null ;;
    openwakeword)
      /usr/bin/time -f "%U %S" -o "$work/time" taskset -c "$cpu" "$venv/bin/python" \
        "$root/scripts/bench_peers_oww.py" "${list[@]}" >/dev/null 2>&1 ;;
  esac
  # The times are the file's last line: GNU time writes "Command exited with non-zero status" before
  # them when kwd answers that it heard no phrase (exit code 1), which must not count as a run.
  tail -n 1 "$work/time" | awk '{ print $1 + $2 }' >> "$work/$program.$kind"
}

programs=(kwd pocketsphinx openwakeword)
for ((r = 0; r < rounds; r++)); do
  for kind in "${kinds[@]}"; do
    for ((i = 0; i < 3; i++)); do
      run "${programs[$(((i + r) % 3))]}" "$kind"
    done
  done
done

echo "== $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), core $cpu, $rounds rounds, load $(cut -d' ' -f1-3 /proc/loadavg) =="
/usr/bin/python3 - "$work" "$audio/seconds" "$rounds" <<'PY'
import statistics, sys
work, seconds_file, rounds = sys.argv[1], sys.argv[2], sys.argv[3]
seconds = dict((k, float(v)) for k, v in (line.split() for line in open(seconds_file)))
names = {"recorded": "32 min of recorded speech, no keyword", "synthetic": "synthetic stream, 610 s, 40 keywords",
         "demo": "the demo stream x32, 557 s", "silence": "digital silence, 610 s",
         "short-speech": "300 short files, 2 s of recorded speech each",
         "short-takes": "300 short files, 2.5 s keyword takes each"}
def cost(program, kind):
    runs = [float(x) for x in open(f"{work}/{program}.{kind}")]
    return statistics.median(runs) / seconds[kind]
print("| audio | kwd CPU s / audio s | PocketSphinx / kwd | openWakeWord / kwd |")
print("|---|---|---|---|")
for kind, name in names.items():
    ours = cost("kwd", kind)
    print(f"| {name} | {ours:.5f} | {cost('pocketsphinx', kind) / ours:.1f}x | {cost('openwakeword', kind) / ours:.1f}x |")
PY
