#!/usr/bin/env bash
# The long checks, run by hand before a release (not in CI): about 40 minutes on 15 cores.
#   1. every fuzz target until 10 million executions or 30 minutes, whichever comes first,
#      all at once, one core each (scripts/fuzz.sh);
#   2. the whole Linux suite under valgrind memcheck (scripts/valgrind-suite.py);
#   3. the soak: 10,000 cycles of two adapters, memory, descriptors and engine sessions sampled
#      every 1,000 cycles and required flat (kovra_soak);
#   4. the allocation-failure sweep over every allocation point, enrolment and verification
#      included, under AddressSanitizer and LeakSanitizer;
#   5. every command of README.md and docs/ as written (scripts/check-docs-commands.sh; the
#      Windows ones when build/windows is there).
# Logs and figures go to build/long-checks/; the script fails when any part does.
#
#   scripts/long-checks.sh [--fuzz-seconds N] [--fuzz-runs N] [--soak-cycles N] [--valgrind-jobs N]
#                          [--only fuzz,valgrind,soak,sweep,docs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
fuzzSeconds=1800
fuzzRuns=10000000
soakCycles=10000
valgrindJobs=4
only=fuzz,valgrind,soak,sweep,docs
while [ $# -gt 0 ]; do
  case "$1" in
    --fuzz-seconds) fuzzSeconds="$2"; shift 2 ;;
    --fuzz-runs) fuzzRuns="$2"; shift 2 ;;
    --soak-cycles) soakCycles="$2"; shift 2 ;;
    --valgrind-jobs) valgrindJobs="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
logs="$root/build/long-checks"
mkdir -p "$logs"
jobs=6

"$root/scripts/install-deps.sh"
wanted() { [[ ",$only," == *",$1,"* ]]; }
variants=()
if wanted soak || wanted valgrind || wanted docs; then variants+=(linux); fi
if wanted sweep; then variants+=(linux-sanitize); fi
for variant in "${variants[@]}"; do
  extra=()
  [ "$variant" = linux-sanitize ] && extra=(-DKOVRA_SANITIZE=ON)
  cmake -S "$root" -B "$root/build/$variant" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" > "$logs/$variant.configure.log"
  cmake --build "$root/build/$variant" -j"$jobs" > "$logs/$variant.build.log"
done
started=$(date +%s)
pids=()
names=()
logsOf=()
launch() {
  local name="$1" log="$2"; shift 2
  "$@" > "$log" 2>&1 &
  pids+=($!); names+=("$name"); logsOf+=("$log")
}
if wanted fuzz; then
  launch fuzzing "$logs/fuzz.log" "$root/scripts/fuzz.sh" --seconds "$fuzzSeconds" --runs "$fuzzRuns"
fi
if wanted soak; then
  launch soak "$logs/soak.log" "$root/build/linux/bin/kovra_soak" --cycles "$soakCycles" --sample-every $((soakCycles / 10))
fi
if wanted sweep; then
  launch "allocation-failure sweep" "$logs/allocation-sweep.log" \
    env ASAN_OPTIONS=detect_leaks=1 KOVRA_FULL_ALLOCATION_SWEEP=1 "$root/build/linux-sanitize/bin/allocation_failure_tests"
fi
if wanted valgrind; then
  launch "valgrind memcheck" "$logs/valgrind.log" "$root/scripts/valgrind-suite.py" "$root/build/linux" -j "$valgrindJobs"
fi

if wanted docs; then
  launch "README and docs commands" "$logs/docs-commands.log" "$root/scripts/check-docs-commands.sh"
fi

status=0
for i in "${!pids[@]}"; do
  code=0
  wait "${pids[$i]}" || code=$?
  log="${logsOf[$i]}"
  if [ "$code" -eq 0 ]; then echo "== ${names[$i]}: passed ($log)"; else echo "== ${names[$i]}: FAILED ($log)"; status=1; fi
  case "${names[$i]}" in
    fuzzing) sed -n '/^target/,$p' "$log" ;;
    soak) cat "$log" ;;
    "allocation-failure sweep") grep -E '^\[ +(OK|FAILED) +\]' "$log" || true ;;
    *) tail -3 "$log" ;;
  esac
done
echo "long checks: $(( ($(date +%s) - started) / 60 )) minutes"
exit "$status"
